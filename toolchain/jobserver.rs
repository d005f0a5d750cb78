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

use std::io;
use std::process::{Child, Command, ExitStatus};
use std::thread;
use std::time::Duration;

/// Where the jobserver is, as `MAKEFLAGS` says. Only the message for a
/// jobserver this client cannot speak prints it, and that is not on Unix: a
/// derive the build script does not use costs its every cold compile.
#[cfg_attr(any(test, not(unix)), derive(Debug))]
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
        return Some(Auth::Fifo(path.to_owned()));
    }
    if let Some((r, w)) = value.split_once(',') {
        if let (Some(r), Some(w)) = (decimal(r), decimal(w)) {
            return Some(Auth::Fds(r, w));
        }
    }
    Some(Auth::Other(value.to_owned()))
}

/// A number of up to nine decimal digits: what `str::parse` does here,
/// without the integer parsing code it brings into a build script compiled
/// unoptimised.
pub fn decimal(text: &str) -> Option<i32> {
    if text.is_empty() || text.len() > 9 {
        return None;
    }
    let mut n = 0;
    for &b in text.as_bytes() {
        if !b.is_ascii_digit() {
            return None;
        }
        n = n * 10 + (b - b'0') as i32;
    }
    Some(n)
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

/// The loop's pause while every slot is busy. A constant, so that the
/// conversion is done by the compiler, not generated into the script.
const PAUSE: Duration = Duration::from_millis(5);

/// Runs every command and returns how each one ended, in the commands'
/// order, and the problems met on the way.
///
/// At most `limit` commands run at once. With a jobserver, every command
/// that starts while another runs also holds a token until it ends; a token
/// is only waited for while a command runs, so the wait never blocks the
/// build. Without a jobserver `limit` is the only limit.
///
/// One thread polls the processes: the build script is compiled without
/// optimisation on every cold build, and a thread per job (scoped threads,
/// their closures, the locks they share) costs it several times the code of
/// this loop. A process is noticed within a few milliseconds of its end,
/// and the last one at once.
pub fn run_all(
    commands: &mut [Command],
    client: Option<&Client>,
    limit: usize,
) -> (Vec<io::Result<ExitStatus>>, Vec<String>) {
    let count = commands.len();
    // Every slot is overwritten: by the command's end or its failure to
    // start.
    let mut ended = Vec::with_capacity(count);
    for _ in 0..count {
        ended.push(Err(io::Error::from(io::ErrorKind::Other)));
    }
    let mut running: Vec<(usize, Child, Option<Token>)> = Vec::new();
    let mut problems = Vec::new();
    let mut client = client;
    let mut limit = limit.max(1);
    let mut next = 0;
    loop {
        let mut i = 0;
        while i < running.len() {
            let status = match running[i].1.try_wait() {
                Ok(None) => {
                    i += 1;
                    continue;
                }
                Ok(Some(status)) => Ok(status),
                Err(e) => Err(e),
            };
            // Its token, if any, goes back here.
            let (index, _, _) = running.swap_remove(i);
            ended[index] = status;
        }
        if next == count && running.is_empty() {
            break;
        }
        if next == count && running.len() == 1 {
            // The last one keeps its token (or the script's) to its end, so
            // waiting for it delays nothing.
            let (index, mut child, _token) = running.swap_remove(0);
            ended[index] = child.wait();
            continue;
        }
        let mut token = None;
        if next == count || running.len() >= limit {
            thread::sleep(PAUSE);
            continue;
        }
        if !running.is_empty() {
            if let Some(jobserver) = client {
                // The wait for a token is the loop's pause too.
                match jobserver.try_acquire(5) {
                    Ok(Some(got)) => token = Some(got),
                    Ok(None) => continue,
                    Err(e) => {
                        problems.push(format!(
                            "the jobserver failed ({}); fewer compiles run at once",
                            e
                        ));
                        client = None;
                        limit = 1;
                        continue;
                    }
                }
            }
        }
        match commands[next].spawn() {
            Ok(child) => running.push((next, child, token)),
            Err(e) => ended[next] = Err(e),
        }
        next += 1;
    }
    (ended, problems)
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
    const EINTR: i32 = 4;
    /// Only seen where `O_NONBLOCK` is known: Linux's value, or the BSDs'
    /// and macOS'. The errors are told apart by number, without the code
    /// that maps every number to its kind.
    const EAGAIN: i32 = if cfg!(any(target_os = "linux", target_os = "android")) {
        11
    } else {
        35
    };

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

    /// Whether `metadata`, of `path` or of what was opened from it, is a
    /// fifo's.
    fn fifo_only(path: &str, metadata: io::Result<std::fs::Metadata>) -> Result<(), String> {
        match metadata {
            Ok(m) if m.file_type().is_fifo() => Ok(()),
            Ok(_) => Err(format!("{} is not a fifo", path)),
            Err(e) => Err(format!("fifo {}: {}", path, e)),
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
                    // A token is taken by reading a byte and given back by
                    // writing one: on a regular file that rewrites its
                    // bytes, and opening a device may do anything. So the
                    // path must name a fifo before it is opened, and what
                    // was opened must still be one.
                    fifo_only(path, std::fs::metadata(path))?;
                    let opened = match open_nonblocking(path, true) {
                        Some(own) => Ok(own),
                        None => OpenOptions::new().read(true).write(true).open(path),
                    };
                    let read = match opened {
                        Ok(file) => file,
                        Err(e) => return Err(format!("fifo {}: {}", path, e)),
                    };
                    fifo_only(path, read.metadata())?;
                    match read.try_clone() {
                        Ok(write) => Ok(Client {
                            read: Handle::Owned(read),
                            write: Handle::Owned(write),
                        }),
                        Err(e) => Err(format!("fifo {}: {}", path, e)),
                    }
                }
                Auth::Other(value) => Err(format!("unknown jobserver `{}`", value)),
            }
        }

        /// A token, if one comes within `timeout` milliseconds.
        pub fn try_acquire(&self, timeout: c_int) -> io::Result<Option<Token<'_>>> {
            use std::os::unix::io::AsRawFd;
            let mut pfd = PollFd {
                fd: self.read.file().as_raw_fd(),
                events: POLLIN,
                revents: 0,
            };
            let ready = unsafe { poll(&mut pfd, 1, timeout) };
            if ready < 0 {
                let e = io::Error::last_os_error();
                if e.raw_os_error() == Some(EINTR) {
                    return Ok(None);
                }
                return Err(e);
            }
            if ready == 0 {
                return Ok(None);
            }
            let mut byte = [0u8];
            match self.read.file().read(&mut byte) {
                Ok(1) => Ok(Some(Token {
                    client: self,
                    byte: byte[0],
                })),
                Ok(_) => Err(io::Error::new(
                    io::ErrorKind::UnexpectedEof,
                    "the jobserver's pipe was closed",
                )),
                // Another process took the byte after poll saw it.
                Err(e) if e.raw_os_error() == Some(EAGAIN) || e.raw_os_error() == Some(EINTR) => {
                    Ok(None)
                }
                Err(e) => Err(e),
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
                    Err(e) if e.raw_os_error() == Some(EINTR) => continue,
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

        pub fn try_acquire(&self, _timeout: i32) -> io::Result<Option<Token<'_>>> {
            Ok(None)
        }

        pub(super) fn release(&self, _byte: u8) -> io::Result<()> {
            Ok(())
        }
    }
}
