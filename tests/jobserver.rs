//! The build script's jobserver client against jobservers made by hand: a
//! named pipe (`fifo:PATH`, which Debian's make 4.3 cannot make) and an
//! anonymous pipe's descriptors (`R,W`), with and without tokens.
#![cfg(unix)]

#[allow(dead_code)]
#[path = "../toolchain/jobserver.rs"]
mod jobserver;

use jobserver::{parse_makeflags, run_all, Auth, Client};
use std::fs::{File, OpenOptions};
use std::io::{Read, Write};
use std::os::raw::c_int;
use std::os::unix::fs::OpenOptionsExt;
use std::os::unix::io::FromRawFd;
use std::path::PathBuf;
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::mpsc;
use std::thread;
use std::time::{Duration, Instant};

extern "C" {
    fn pipe(fds: *mut c_int) -> c_int;
}

const O_NONBLOCK: c_int = if cfg!(target_os = "linux") {
    0o4000
} else {
    0x4
};

/// A fifo with its tokens. It is held open for as long as it lives, as
/// make does: a fifo that nobody has open loses its bytes.
struct Fifo {
    path: PathBuf,
    _held: File,
}

impl Fifo {
    fn with_tokens(name: &str, tokens: usize) -> Fifo {
        let path = std::env::temp_dir().join(format!("zintel-js-{}-{}", std::process::id(), name));
        let _ = std::fs::remove_file(&path);
        let status = Command::new("mkfifo").arg(&path).status().expect("mkfifo");
        assert!(status.success());
        let mut held = open_nonblocking(&path);
        held.write_all(&vec![b'+'; tokens]).unwrap();
        Fifo { path, _held: held }
    }

    /// Takes every token out and counts them.
    fn drain(&self) -> usize {
        let mut file = open_nonblocking(&self.path);
        let mut buf = [0u8; 64];
        match file.read(&mut buf) {
            Ok(n) => n,
            Err(e) if e.kind() == std::io::ErrorKind::WouldBlock => 0,
            Err(e) => panic!("{}", e),
        }
    }

    fn auth(&self) -> Auth {
        Auth::Fifo(self.path.to_string_lossy().into_owned())
    }
}

fn open_nonblocking(path: &std::path::Path) -> File {
    OpenOptions::new()
        .read(true)
        .write(true)
        .custom_flags(O_NONBLOCK)
        .open(path)
        .unwrap()
}

impl Drop for Fifo {
    fn drop(&mut self) {
        let _ = std::fs::remove_file(&self.path);
    }
}

/// Runs `jobs` processes of `ms` milliseconds each, at most 8 at once, and
/// returns how many ran at once at most. Each process counts the others in
/// a directory of its own, as `.ci/cxx-count` does, and exits with a code of
/// its own, so that the results show their order too. Fails rather than hang.
fn peak(client: Option<Client>, jobs: usize, ms: u64) -> usize {
    static RUN: AtomicUsize = AtomicUsize::new(0);
    let dir = std::env::temp_dir().join(format!(
        "zintel-js-{}-run{}",
        std::process::id(),
        RUN.fetch_add(1, Ordering::SeqCst)
    ));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir(&dir).unwrap();
    let script = format!(
        "touch run.$$; ls | grep -c '^run\\.' >>counts; sleep {}; rm run.$$; exit $1",
        ms as f64 / 1000.0
    );
    let mut commands: Vec<Command> = (0..jobs)
        .map(|job| {
            let mut command = Command::new("sh");
            command
                .current_dir(&dir)
                .args(["-c", &script, "job"])
                .arg((job % 7).to_string());
            command
        })
        .collect();
    let (done, wait) = mpsc::channel();
    thread::spawn(move || {
        let (results, problems) = run_all(&mut commands, client.as_ref(), 8);
        assert!(problems.is_empty(), "{:?}", problems);
        let codes: Vec<_> = results.iter().map(|r| r.as_ref().unwrap().code()).collect();
        let expected: Vec<_> = (0..jobs).map(|job| Some((job % 7) as i32)).collect();
        assert_eq!(codes, expected);
        done.send(()).unwrap();
    });
    wait.recv_timeout(Duration::from_secs(30))
        .expect("the jobs did not finish: a wait on the jobserver blocked");
    let counts = std::fs::read_to_string(dir.join("counts")).unwrap();
    let _ = std::fs::remove_dir_all(&dir);
    assert_eq!(counts.lines().count(), jobs);
    counts.lines().map(|n| n.parse().unwrap()).max().unwrap()
}

#[test]
fn fifo_tokens_limit_the_jobs_and_all_come_back() {
    let fifo = Fifo::with_tokens("three", 3);
    let client = Client::open(&fifo.auth()).unwrap();
    let peak = peak(Some(client), 16, 40);
    // Three tokens and the one the build script holds.
    assert!(peak <= 4, "{} jobs ran at once under 3 tokens", peak);
    assert!(peak >= 2, "the tokens were never used");
    assert_eq!(fifo.drain(), 3);
}

#[test]
fn empty_jobserver_runs_one_job_at_a_time_and_never_blocks() {
    // `cargo build -j1`: the pipe is empty.
    let fifo = Fifo::with_tokens("empty", 0);
    let client = Client::open(&fifo.auth()).unwrap();
    let started = Instant::now();
    assert_eq!(peak(Some(client), 6, 10), 1);
    assert!(started.elapsed() < Duration::from_secs(10));
    assert_eq!(fifo.drain(), 0);
}

#[test]
fn tokens_come_back_when_jobs_fail() {
    // Programs that fail, and one that cannot be started at all, among
    // jobs that take a while.
    let fifo = Fifo::with_tokens("fail", 2);
    let client = Client::open(&fifo.auth()).unwrap();
    let mut commands = Vec::new();
    for job in 0..8 {
        let mut command = Command::new(if job == 5 {
            "/nonexistent/zintel-cc"
        } else {
            "sh"
        });
        command.args(["-c", "sleep 0.02; exit $1", "job"]);
        command.arg(if job % 3 == 0 { "1" } else { "0" });
        commands.push(command);
    }
    let (results, problems) = run_all(&mut commands, Some(&client), 4);
    assert!(problems.is_empty(), "{:?}", problems);
    for (job, result) in results.iter().enumerate() {
        match result {
            Err(e) => assert!(job == 5, "job {} could not start: {}", job, e),
            Ok(status) => assert_eq!(status.success(), job % 3 != 0, "job {}", job),
        }
    }
    assert!(results[5].is_err());
    assert_eq!(fifo.drain(), 2);
}

#[test]
fn a_token_is_held_until_its_job_ends() {
    // The first job runs on the build script's own token and ends first;
    // the second took the fifo's only token, and holds it to its end, also
    // while it is the last job left.
    let fifo = Fifo::with_tokens("held", 1);
    let client = Client::open(&fifo.auth()).unwrap();
    let mut commands = Vec::new();
    for seconds in ["0.05", "0.6"] {
        let mut command = Command::new("sleep");
        command.arg(seconds);
        commands.push(command);
    }
    let path = fifo.path.clone();
    let peek = thread::spawn(move || {
        thread::sleep(Duration::from_millis(300));
        let mut file = open_nonblocking(&path);
        let mut byte = [0u8; 1];
        let taken = matches!(file.read(&mut byte), Ok(1));
        if taken {
            file.write_all(&byte).unwrap();
        }
        taken
    });
    let (results, problems) = run_all(&mut commands, Some(&client), 4);
    assert!(problems.is_empty(), "{:?}", problems);
    assert!(results.iter().all(|r| r.as_ref().unwrap().success()));
    assert!(
        !peek.join().unwrap(),
        "the token was back while its job ran"
    );
    assert_eq!(fifo.drain(), 1);
}

#[test]
fn pipe_descriptors() {
    let mut fds = [0 as c_int; 2];
    assert_eq!(unsafe { pipe(fds.as_mut_ptr()) }, 0);
    let mut write = unsafe { File::from_raw_fd(fds[1]) };
    let mut read = unsafe { File::from_raw_fd(fds[0]) };
    write.write_all(b"++").unwrap();

    let flags = format!(
        "-j --jobserver-fds={0},{1} --jobserver-auth={0},{1}",
        fds[0], fds[1]
    );
    let auth = parse_makeflags(&flags).unwrap();
    assert_eq!(auth, Auth::Fds(fds[0], fds[1]));
    let peak = peak(Some(Client::open(&auth).unwrap()), 12, 40);
    assert!(
        (2..=3).contains(&peak),
        "{} jobs at once under 2 tokens",
        peak
    );

    // Both tokens are back in the pipe, and the client left cargo's
    // descriptors open.
    drop(write);
    let mut back = Vec::new();
    read.read_to_end(&mut back).unwrap();
    assert_eq!(back, b"++");
}

#[test]
fn unusable_jobservers_are_refused() {
    // Descriptors that are not open (make ran us without `+`), a regular
    // file where a pipe should be, a fifo that is not there, a Windows
    // semaphore's name.
    let file = std::env::temp_dir().join(format!("zintel-js-{}-file", std::process::id()));
    let regular = File::create(&file).unwrap();
    use std::os::unix::io::AsRawFd;
    let fd = regular.as_raw_fd();
    let cases = [
        Auth::Fds(900, 901),
        Auth::Fds(-1, -1),
        Auth::Fds(fd, fd),
        Auth::Fifo("/nonexistent/zintel-fifo".into()),
        Auth::Other("cargo-jobserver-1234".into()),
    ];
    for auth in cases.iter() {
        assert!(Client::open(auth).is_err(), "{:?} accepted", auth);
    }
    drop(regular);
    let _ = std::fs::remove_file(&file);
}

#[test]
fn a_fifo_path_naming_a_regular_file_is_refused_and_left_as_it_was() {
    // A client that took the file for a fifo would read a byte of it as a
    // token and write the byte back after the job: one byte further on.
    let path = std::env::temp_dir().join(format!("zintel-js-{}-regular", std::process::id()));
    let bytes = b"+ a file, not a fifo\n";
    std::fs::write(&path, bytes).unwrap();
    let opened = Client::open(&Auth::Fifo(path.to_string_lossy().into_owned()));
    if let Ok(client) = &opened {
        // Two jobs: the second takes a token while the first runs.
        let mut commands = Vec::new();
        for _ in 0..2 {
            let mut command = Command::new("sleep");
            command.arg("0.05");
            commands.push(command);
        }
        let _ = run_all(&mut commands, Some(client), 2);
    }
    let after = std::fs::read(&path).unwrap();
    let _ = std::fs::remove_file(&path);
    assert_eq!(
        String::from_utf8_lossy(&after),
        String::from_utf8_lossy(bytes),
        "the file was written to"
    );
    match opened {
        Ok(_) => panic!("a regular file was taken for a fifo"),
        Err(why) => assert!(why.ends_with("is not a fifo"), "{}", why),
    }
}

#[test]
fn makeflags() {
    let cases: &[(&str, Option<Auth>)] = &[
        ("-j4", None),
        ("", None),
        (
            "-j --jobserver-fds=3,4 --jobserver-auth=3,4",
            Some(Auth::Fds(3, 4)),
        ),
        (
            "--jobserver-auth=3,4 --jobserver-auth=5,6",
            Some(Auth::Fds(5, 6)),
        ),
        (
            "-j3 --jobserver-auth=fifo:/tmp/GMfifo12",
            Some(Auth::Fifo("/tmp/GMfifo12".into())),
        ),
        (
            "--jobserver-auth=cargo-sem-77",
            Some(Auth::Other("cargo-sem-77".into())),
        ),
        ("--jobserver-auth=3,x", Some(Auth::Other("3,x".into()))),
    ];
    for (flags, expected) in cases {
        assert_eq!(&parse_makeflags(flags), expected, "{:?}", flags);
    }
}
