//! A client of cargo's jobserver, and the loop that runs the C++ compiles
//! under it.
//!
//! Cargo hands a build script its jobserver in `CARGO_MAKEFLAGS`, as
//! `--jobserver-auth=R,W` (a pipe's two descriptors) or `fifo:PATH` (GNU make
//! 4.4's named pipe). Each byte in the pipe is the right to run one more job.
//! The build script itself already holds one, so its first job takes no
//! token: under `-j1` the pipe is empty and nothing waits on it.
//!
//! On Windows cargo's jobserver is a named semaphore; this client does not
//! speak it, and the build script runs one compile at a time there.

use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Mutex;
use std::thread;

/// Where the jobserver is, as `MAKEFLAGS` says.
#[derive(Debug)]
#[cfg_attr(test, derive(Clone, PartialEq, Eq))]
pub enum Auth {
    Fds(i32, i32),
    Fifo(String),
    /// Any other form (Windows' semaphore names).
    Other(String),
}

/// The jobserver named in a `MAKEFLAGS` value, if any. make may repeat the
/// option; the last one counts.
pub fn parse_makeflags(flags: &str) -> Option<Auth> {
    let mut last = None;
    for word in flags.split_whitespace() {
        if let Some(value) = word.strip_prefix("--jobserver-auth=") {
            last = Some(value);
        } else if let Some(value) = word.strip_prefix("--jobserver-fds=") {
            last = Some(value);
        }
    }
    let value = last?;
    if let Some(path) = value.strip_prefix("fifo:") {
        return Some(Auth::Fifo(path.to_string()));
    }
    if let Some((r, w)) = value.split_once(',') {
        if let (Ok(r), Ok(w)) = (r.parse::<i32>(), w.parse::<i32>()) {
            return Some(Auth::Fds(r, w));
        }
    }
    Some(Auth::Other(value.to_string()))
}

pub use imp::Client;

/// One token taken from the jobserver; it goes back when dropped, also when
/// the job that held it failed or panicked.
pub struct Token<'a> {
    client: &'a Client,
    byte: u8,
}

impl Drop for Token<'_> {
    fn drop(&mut self) {
        // A token that cannot be written back is lost to cargo for the rest
        // of the build; there is nobody to tell but the log.
        if let Err(e) = self.client.release(self.byte) {
            eprintln!("zintel: could not return a jobserver token: {}", e);
        }
    }
}

/// Runs `work` on every job and returns the results in the jobs' order.
///
/// At most `threads` jobs run at once. With a jobserver, every job beyond
/// the first also holds a token while it runs; a thread that finds no job
/// left stops waiting for one. Without a jobserver `threads` is the limit.
pub fn run_all<J, R, F>(
    jobs: Vec<J>,
    client: Option<&Client>,
    threads: usize,
    work: F,
) -> (Vec<R>, Vec<String>)
where
    J: Send,
    R: Send,
    F: Fn(J) -> R + Sync,
{
    // Plain loops and few closures: the build script that runs this is
    // compiled without optimisation on every cold build.
    let count = jobs.len();
    let mut slots = Vec::with_capacity(count);
    for _ in 0..count {
        slots.push(None);
    }
    let results: Mutex<Vec<Option<R>>> = Mutex::new(slots);
    // The jobs in order, and the index of the next one.
    let queue = Mutex::new((0, jobs.into_iter()));
    let problems = Mutex::new(Vec::new());
    let drained = AtomicBool::new(false);
    let threads = threads.max(1).min(count.max(1));

    let next = || {
        let mut queue = queue.lock().unwrap();
        let index = queue.0;
        let job = queue.1.next();
        queue.0 += 1;
        if queue.1.len() == 0 {
            drained.store(true, Ordering::SeqCst);
        }
        job.map(|job| (index, job))
    };
    let finish = |(index, job): (usize, J)| {
        let result = work(job);
        results.lock().unwrap()[index] = Some(result);
    };

    thread::scope(|scope| {
        for _ in 1..threads {
            scope.spawn(|| loop {
                if drained.load(Ordering::SeqCst) {
                    return;
                }
                let token = match client {
                    None => None,
                    Some(client) => match client.acquire(&|| drained.load(Ordering::SeqCst)) {
                        Ok(Some(token)) => Some(token),
                        Ok(None) => return,
                        Err(e) => {
                            problems.lock().unwrap().push(format!(
                                "the jobserver failed ({}); fewer compiles run at once",
                                e
                            ));
                            return;
                        }
                    },
                };
                match next() {
                    Some(job) => finish(job),
                    None => return,
                }
                drop(token);
            });
        }
        // This thread holds the token the build script was started with. If
        // a job panics here, the others must not wait for tokens for the
        // jobs it leaves behind.
        struct Stop<'a>(&'a AtomicBool);
        impl Drop for Stop<'_> {
            fn drop(&mut self) {
                self.0.store(true, Ordering::SeqCst);
            }
        }
        let _stop = Stop(&drained);
        while let Some(job) = next() {
            finish(job);
        }
    });

    let mut ran = Vec::with_capacity(count);
    for result in results.into_inner().unwrap() {
        ran.push(result.expect("every job ran"));
    }
    (ran, problems.into_inner().unwrap())
}

#[cfg(unix)]
mod imp {
    use super::{Auth, Token};
    use std::fs::{File, OpenOptions};
    use std::io::{self, Read, Write};
    use std::mem::ManuallyDrop;
    use std::os::raw::{c_int, c_short};
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    use std::os::unix::io::FromRawFd;

    #[repr(C)]
    struct PollFd {
        fd: c_int,
        events: c_short,
        revents: c_short,
    }

    #[cfg(any(target_os = "linux", target_os = "android"))]
    type NFds = std::os::raw::c_ulong;
    #[cfg(not(any(target_os = "linux", target_os = "android")))]
    type NFds = std::os::raw::c_uint;

    extern "C" {
        fn poll(fds: *mut PollFd, nfds: NFds, timeout: c_int) -> c_int;
        fn fcntl(fd: c_int, cmd: c_int, ...) -> c_int;
    }

    // The same on every Unix.
    const F_GETFD: c_int = 1;
    const POLLIN: c_short = 1;

    /// O_NONBLOCK where its value is known; elsewhere reads block after
    /// poll has said that a byte is there.
    const O_NONBLOCK: Option<c_int> = if cfg!(all(
        any(target_os = "linux", target_os = "android"),
        any(
            target_arch = "x86_64",
            target_arch = "x86",
            target_arch = "aarch64",
            target_arch = "arm",
            target_arch = "riscv64",
            target_arch = "powerpc",
            target_arch = "powerpc64",
            target_arch = "s390x"
        )
    )) {
        Some(0o4000)
    } else if cfg!(any(
        target_os = "macos",
        target_os = "ios",
        target_os = "freebsd",
        target_os = "netbsd",
        target_os = "openbsd",
        target_os = "dragonfly"
    )) {
        Some(0x4)
    } else {
        None
    };

    /// A descriptor of ours (closed on drop) or one the process inherited
    /// (left open: it is cargo's).
    enum Handle {
        Owned(File),
        Inherited(ManuallyDrop<File>),
    }

    impl Handle {
        fn file(&self) -> &File {
            match self {
                Handle::Owned(f) => f,
                Handle::Inherited(f) => f,
            }
        }
    }

    /// `read` is a non-blocking description of its own where one can be
    /// had, so that a read that finds the byte taken by another process
    /// after poll just polls again. Elsewhere such a read waits for the next
    /// token.
    pub struct Client {
        read: Handle,
        write: Handle,
    }

    /// The inherited descriptor `fd`, if it is open and a pipe. make leaves
    /// the option in MAKEFLAGS for recipes it did not mark with `+`, without
    /// the descriptors; their numbers may then belong to anything.
    fn inherited(fd: i32) -> Result<ManuallyDrop<File>, String> {
        if fd < 0 || unsafe { fcntl(fd, F_GETFD) } == -1 {
            return Err(format!("descriptor {} is not open", fd));
        }
        let file = ManuallyDrop::new(unsafe { File::from_raw_fd(fd) });
        match file.metadata() {
            Ok(m) if m.file_type().is_fifo() => Ok(file),
            Ok(_) => Err(format!("descriptor {} is not a pipe", fd)),
            Err(e) => Err(format!("descriptor {}: {}", fd, e)),
        }
    }

    fn open_nonblocking(path: &str, write: bool) -> Option<File> {
        let flags = O_NONBLOCK?;
        OpenOptions::new()
            .read(true)
            .write(write)
            .custom_flags(flags)
            .open(path)
            .ok()
    }

    impl Client {
        /// The client for `auth`; an error says why it cannot be used.
        pub fn open(auth: &Auth) -> Result<Client, String> {
            match auth {
                Auth::Fds(r, w) => {
                    let read = inherited(*r)?;
                    let write = inherited(*w)?;
                    // A description of the pipe of our own, so that making it
                    // non-blocking leaves cargo's alone (Linux only).
                    if cfg!(any(target_os = "linux", target_os = "android")) {
                        if let Some(own) = open_nonblocking(&format!("/proc/self/fd/{}", r), false)
                        {
                            return Ok(Client {
                                read: Handle::Owned(own),
                                write: Handle::Inherited(write),
                            });
                        }
                    }
                    Ok(Client {
                        read: Handle::Inherited(read),
                        write: Handle::Inherited(write),
                    })
                }
                Auth::Fifo(path) => {
                    if let Some(own) = open_nonblocking(path, true) {
                        let write = own
                            .try_clone()
                            .map_err(|e| format!("fifo {}: {}", path, e))?;
                        return Ok(Client {
                            read: Handle::Owned(own),
                            write: Handle::Owned(write),
                        });
                    }
                    let file = OpenOptions::new()
                        .read(true)
                        .write(true)
                        .open(path)
                        .map_err(|e| format!("fifo {}: {}", path, e))?;
                    let write = file
                        .try_clone()
                        .map_err(|e| format!("fifo {}: {}", path, e))?;
                    Ok(Client {
                        read: Handle::Owned(file),
                        write: Handle::Owned(write),
                    })
                }
                Auth::Other(value) => Err(format!("unknown jobserver `{}`", value)),
            }
        }

        /// Waits for a token until `give_up` says that none is needed any
        /// more. Polls in short steps, so that no read is left waiting in
        /// the pipe when the work is done (a byte read then would be lost).
        pub fn acquire(&self, give_up: &dyn Fn() -> bool) -> io::Result<Option<Token<'_>>> {
            use std::os::unix::io::AsRawFd;
            let fd = self.read.file().as_raw_fd();
            loop {
                if give_up() {
                    return Ok(None);
                }
                let mut pfd = PollFd {
                    fd,
                    events: POLLIN,
                    revents: 0,
                };
                let ready = unsafe { poll(&mut pfd, 1, 50) };
                if ready < 0 {
                    let e = io::Error::last_os_error();
                    if e.kind() == io::ErrorKind::Interrupted {
                        continue;
                    }
                    return Err(e);
                }
                if ready == 0 {
                    continue;
                }
                if give_up() {
                    return Ok(None);
                }
                let mut byte = [0u8];
                match self.read.file().read(&mut byte) {
                    Ok(1) => {
                        return Ok(Some(Token {
                            client: self,
                            byte: byte[0],
                        }))
                    }
                    Ok(_) => {
                        return Err(io::Error::new(
                            io::ErrorKind::UnexpectedEof,
                            "the jobserver's pipe was closed",
                        ))
                    }
                    Err(e)
                        if e.kind() == io::ErrorKind::WouldBlock
                            || e.kind() == io::ErrorKind::Interrupted =>
                    {
                        continue
                    }
                    Err(e) => return Err(e),
                }
            }
        }

        pub(super) fn release(&self, byte: u8) -> io::Result<()> {
            let mut write = self.write.file();
            loop {
                match write.write(&[byte]) {
                    Ok(1) => return Ok(()),
                    Ok(_) => {
                        return Err(io::Error::new(io::ErrorKind::WriteZero, "nothing written"))
                    }
                    Err(e) if e.kind() == io::ErrorKind::Interrupted => continue,
                    Err(e) => return Err(e),
                }
            }
        }
    }
}

#[cfg(not(unix))]
mod imp {
    use super::{Auth, Token};
    use std::io;

    /// Never made: without a client the compiles run one at a time.
    pub struct Client {
        _never: (),
    }

    impl Client {
        pub fn open(auth: &Auth) -> Result<Client, String> {
            Err(format!(
                "jobserver `{:?}` is not supported on this system",
                auth
            ))
        }

        pub fn acquire(&self, _give_up: &dyn Fn() -> bool) -> io::Result<Option<Token<'_>>> {
            Ok(None)
        }

        pub(super) fn release(&self, _byte: u8) -> io::Result<()> {
            Ok(())
        }
    }
}
