//! Compiles the C++ engine into a static library and links it, together with
//! a private static copy of the C++ runtime, into the proc-macro.
//!
//! The runtime must be static and hidden: rustc itself carries LLVM's C++
//! runtime, and a macro library that bound to `libstdc++.so` dynamically
//! would share (or fight over) that copy inside the compiler process.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output, Stdio};
use std::sync::{Arc, Mutex};
use std::thread;

// -O1: the engine compiles in a fifth to a quarter less CPU time than at
// -O2, and expands about 4% slower (bench/engine); -Os would be 1.5x slower.
const FLAGS: &[&str] = &["-std=c++17", "-O1", "-fPIC", "-fvisibility=hidden"];

// Every unit pays again for the headers and for the library templates it
// instantiates, so the engine is compiled as a few jumbo units, no more than
// there are jobs to run them.
const MAX_UNITS: usize = 2;

const INSTALL_HINT: &str = "Install one, e.g. `apt-get install g++`, or set CXX.";

fn main() {
    println!("cargo:rerun-if-changed=engine");
    println!("cargo:rerun-if-changed=build.rs");
    for var in &["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }

    let manifest_dir =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let engine = manifest_dir.join("engine");

    let cxx = find_compiler();
    let user_flags: Vec<OsString> = env_words("CXXFLAGS");
    let mut flags: Vec<OsString> = FLAGS.iter().map(OsString::from).collect();
    flags.push("-I".into());
    flags.push(engine.clone().into_os_string());
    flags.extend(user_flags.iter().cloned());

    let sources = engine_sources(&engine).unwrap_or_else(|e| {
        fail(&format!(
            "zintel: cannot list the engine sources in {}: {}",
            engine.display(),
            e
        ))
    });
    if sources.is_empty() {
        fail(&format!(
            "zintel: no C++ sources found in {}",
            engine.display()
        ));
    }
    let jobs = compile_units(&engine, &sources, &out_dir.join("obj"));
    let objects: Vec<PathBuf> = jobs.iter().map(|job| job.object.clone()).collect();
    compile_all(&cxx, &flags, jobs);

    let archive = out_dir.join("libzintel_engine.a");
    make_archive(&archive, &objects);
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=zintel_engine");

    let runtime_dir = static_runtime_dir(&cxx, &user_flags);
    println!("cargo:rustc-link-search=native={}", runtime_dir.display());
    println!("cargo:rustc-link-lib=static=stdc++");
}

/// A program with the arguments that come with it (`CXX="ccache g++"`).
struct Tool {
    program: OsString,
    args: Vec<OsString>,
}

impl Tool {
    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.args);
        command
    }

    fn describe(&self) -> String {
        let mut words = vec![self.program.to_string_lossy().into_owned()];
        words.extend(self.args.iter().map(|a| a.to_string_lossy().into_owned()));
        words.join(" ")
    }

    fn from_words(words: Vec<OsString>) -> Option<Tool> {
        let mut words = words.into_iter();
        let program = words.next()?;
        Some(Tool {
            program,
            args: words.collect(),
        })
    }

    fn runs(&self) -> Result<(), String> {
        match self
            .command()
            .arg("--version")
            .stdout(Stdio::null())
            .stderr(Stdio::null())
            .status()
        {
            Ok(status) if status.success() => Ok(()),
            Ok(status) => Err(format!(
                "`{} --version` exited with {}",
                self.describe(),
                status
            )),
            Err(e) => Err(format!("`{}` could not be run: {}", self.describe(), e)),
        }
    }
}

fn env_words(var: &str) -> Vec<OsString> {
    match env::var(var) {
        Ok(value) => value.split_whitespace().map(OsString::from).collect(),
        Err(env::VarError::NotPresent) => Vec::new(),
        Err(env::VarError::NotUnicode(_)) => fail(&format!("zintel: {} is not valid UTF-8", var)),
    }
}

fn find_compiler() -> Tool {
    if let Some(tool) = Tool::from_words(env_words("CXX")) {
        if let Err(why) = tool.runs() {
            fail(&format!(
                "zintel: the C++ compiler given in CXX does not work: {}. {}",
                why, INSTALL_HINT
            ));
        }
        return tool;
    }
    for name in &["c++", "g++", "clang++"] {
        let tool = Tool {
            program: OsString::from(name),
            args: Vec::new(),
        };
        if tool.runs().is_ok() {
            return tool;
        }
    }
    fail(&format!(
        "zintel: no C++ compiler found (tried $CXX, c++, g++, clang++). {}",
        INSTALL_HINT
    ))
}

/// The `.cpp` files under `engine/` (all of which the macro needs), as paths
/// relative to it with `/` separators, sorted.
fn engine_sources(engine: &Path) -> io::Result<Vec<String>> {
    let mut found = Vec::new();
    let mut dirs = vec![(engine.to_path_buf(), String::new())];
    while let Some((dir, prefix)) = dirs.pop() {
        for entry in fs::read_dir(&dir)? {
            let entry = entry?;
            let name = entry.file_name().to_string_lossy().into_owned();
            let rel = format!("{}{}", prefix, name);
            if entry.file_type()?.is_dir() {
                dirs.push((entry.path(), format!("{}/", rel)));
            } else if name.ends_with(".cpp") {
                found.push(rel);
            }
        }
    }
    found.sort();
    Ok(found)
}

/// The engine's sources as at most `MAX_UNITS` (and `NUM_JOBS`) jumbo units
/// written to `obj_dir`, each `#include`-ing a share of the sources of about
/// equal size.
fn compile_units(engine: &Path, sources: &[String], obj_dir: &Path) -> Vec<Job> {
    let units = job_count().min(MAX_UNITS).min(sources.len()).max(1);
    let mut by_size: Vec<(u64, &String)> = sources
        .iter()
        .map(|rel| {
            let size = fs::metadata(engine.join(rel)).map(|m| m.len()).unwrap_or(0);
            (size, rel)
        })
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then(a.1.cmp(b.1)));
    let mut shares: Vec<(u64, Vec<&String>)> = vec![(0, Vec::new()); units];
    for (size, rel) in by_size {
        let smallest = shares
            .iter_mut()
            .min_by_key(|share| share.0)
            .expect("a unit");
        smallest.0 += size;
        smallest.1.push(rel);
    }
    if let Err(e) = fs::create_dir_all(obj_dir) {
        fail(&format!(
            "zintel: cannot create {}: {}",
            obj_dir.display(),
            e
        ));
    }
    let mut jobs = Vec::new();
    for (i, (_, mut share)) in shares.into_iter().enumerate() {
        share.sort();
        let mut text = String::new();
        for rel in &share {
            // Found through `-I engine`, as the sources' own includes are.
            text.push_str(&format!("#include \"{}\"\n", rel));
        }
        let source = obj_dir.join(format!("engine{}.cpp", i));
        // Rewritten only when it changes, so its time stamp stays put.
        if fs::read_to_string(&source).ok().as_deref() != Some(text.as_str()) {
            if let Err(e) = fs::write(&source, &text) {
                fail(&format!("zintel: cannot write {}: {}", source.display(), e));
            }
        }
        let names: Vec<String> = share.iter().map(|rel| format!("engine/{}", rel)).collect();
        jobs.push(Job {
            name: names.join(", "),
            object: obj_dir.join(format!("engine{}.o", i)),
            source,
        });
    }
    jobs
}

fn job_count() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1)
        .max(1)
}

struct Job {
    name: String,
    source: PathBuf,
    object: PathBuf,
}

/// Compiles every job on up to `NUM_JOBS` threads; reports all failures at
/// once and stops the build if there was any.
fn compile_all(cxx: &Tool, flags: &[OsString], jobs: Vec<Job>) {
    let threads = job_count().min(jobs.len());
    let queue = Arc::new(Mutex::new(jobs));
    let failures = Arc::new(Mutex::new(Vec::<String>::new()));
    let warnings = Arc::new(Mutex::new(Vec::<String>::new()));
    let workers: Vec<_> = (0..threads)
        .map(|_| {
            let queue = Arc::clone(&queue);
            let failures = Arc::clone(&failures);
            let warnings = Arc::clone(&warnings);
            let program = cxx.program.clone();
            let mut base_args: Vec<OsString> = cxx.args.clone();
            base_args.extend(flags.iter().cloned());
            thread::spawn(move || loop {
                let job = match queue.lock().unwrap().pop() {
                    Some(job) => job,
                    None => break,
                };
                let mut command = Command::new(&program);
                command.args(&base_args);
                match compile(command, &job) {
                    Ok(stderr) if !stderr.trim().is_empty() => warnings
                        .lock()
                        .unwrap()
                        .push(format!("{}: {}", job.name, stderr.trim())),
                    Ok(_) => {}
                    Err(message) => failures.lock().unwrap().push(message),
                }
            })
        })
        .collect();
    for worker in workers {
        if worker.join().is_err() {
            fail("zintel: a compiler thread of the build script panicked");
        }
    }
    for warning in warnings.lock().unwrap().iter() {
        for line in warning.lines() {
            println!("cargo:warning={}", line);
        }
    }
    let failures = failures.lock().unwrap();
    if !failures.is_empty() {
        fail(&failures.join("\n\n"));
    }
}

/// Returns the compiler's stderr on success (warnings), the whole report on
/// failure.
fn compile(mut command: Command, job: &Job) -> Result<String, String> {
    if let Some(parent) = job.object.parent() {
        fs::create_dir_all(parent)
            .map_err(|e| format!("zintel: cannot create {}: {}", parent.display(), e))?;
    }
    command
        .arg("-c")
        .arg(&job.source)
        .arg("-o")
        .arg(&job.object);
    let shown = format!("{:?}", command);
    let output = command.output().map_err(|e| {
        format!(
            "zintel: cannot run the C++ compiler ({}): {}. {}",
            shown, e, INSTALL_HINT
        )
    })?;
    let stderr = String::from_utf8_lossy(&output.stderr).into_owned();
    if output.status.success() {
        Ok(stderr)
    } else {
        Err(format!(
            "zintel: compiling {} failed ({}):\n{}\n{}",
            job.name,
            output.status,
            shown,
            stderr.trim_end()
        ))
    }
}

fn make_archive(archive: &Path, objects: &[PathBuf]) {
    let ar = Tool::from_words(env_words("AR")).unwrap_or(Tool {
        program: OsString::from("ar"),
        args: Vec::new(),
    });
    // `ar` adds to an existing archive; start afresh so that no object of a
    // removed source stays behind.
    match fs::remove_file(archive) {
        Ok(()) => {}
        Err(e) if e.kind() == io::ErrorKind::NotFound => {}
        Err(e) => fail(&format!(
            "zintel: cannot remove {}: {}",
            archive.display(),
            e
        )),
    }
    let mut command = ar.command();
    command.arg("crs").arg(archive).args(objects);
    let output = run(&mut command, "the archiver (set AR to choose another)");
    if !output.status.success() {
        fail(&format!(
            "zintel: `{}` failed ({}):\n{}",
            ar.describe(),
            output.status,
            String::from_utf8_lossy(&output.stderr).trim_end()
        ));
    }
}

/// The directory of the compiler's static C++ runtime, `libstdc++.a`.
fn static_runtime_dir(cxx: &Tool, user_flags: &[OsString]) -> PathBuf {
    let mut command = cxx.command();
    command.args(user_flags).arg("-print-file-name=libstdc++.a");
    let output = run(&mut command, "the C++ compiler");
    let printed = String::from_utf8_lossy(&output.stdout).trim().to_string();
    let path = PathBuf::from(&printed);
    // A compiler that knows no such file prints the bare name back.
    if !output.status.success() || !path.is_absolute() || !path.is_file() {
        fail(&format!(
            "zintel: `{} -print-file-name=libstdc++.a` found no static C++ runtime (it printed `{}`). \
             zintel links libstdc++ statically so that the macro does not share the compiler's own \
             C++ runtime; install the static library (e.g. `apt-get install libstdc++-12-dev`) or \
             set CXX to a compiler that has one.",
            cxx.describe(),
            printed
        ));
    }
    match path.parent() {
        Some(dir) => dir.to_path_buf(),
        None => fail(&format!("zintel: `{}` has no directory", printed)),
    }
}

fn run(command: &mut Command, what: &str) -> Output {
    match command.output() {
        Ok(output) => output,
        Err(e) => fail(&format!(
            "zintel: cannot run {} ({:?}): {}",
            what, command, e
        )),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("{}", message);
    process::exit(1)
}
