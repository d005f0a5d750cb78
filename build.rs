//! Compiles the C++ engine into a static library and links it into the
//! proc macro, together with the C++ runtime the compiler uses.
//!
//! What to run and with which flags is decided in `toolchain/plan.rs`, from
//! the environment and from what the compiler says about itself; this file
//! runs the programs. On ELF systems the runtime is linked statically and
//! kept private: rustc itself carries LLVM's C++ runtime, and a macro library
//! that bound to a shared one would share (or fight over) that copy inside
//! the compiler process.

#[path = "toolchain/jobserver.rs"]
mod jobserver;
#[path = "toolchain/layout.rs"]
mod layout;
#[path = "toolchain/plan.rs"]
mod plan;

use plan::{Cfg, Effort, Plan, Runtime, Syntax, Tool};
use std::env;
#[cfg(target_env = "msvc")]
use std::ffi::OsString;
use std::fmt;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output, Stdio};

fn main() {
    let host = match env::var("HOST") {
        Ok(host) => host,
        Err(_) => fail(format_args!("zintel: cargo did not set HOST")),
    };
    println!("cargo:rerun-if-changed=engine");
    println!("cargo:rerun-if-changed=build.rs");
    for base in plan::TOOL_VARS {
        for name in plan::lookup_names(base, &host) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    println!("cargo:rerun-if-env-changed={}", plan::DEBUG_VAR);

    let manifest_dir =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let engine = manifest_dir.join("engine");

    let toolchain = Toolchain::find(&host, &out_dir);
    let units = compile_units(&engine, &out_dir);
    let archive = toolchain.archive("zintel_engine", &units, &[engine], &out_dir.join("engine"));
    toolchain.link_archive("zintel_engine", &archive);
    let runtime_for_bins = toolchain.link_runtime();

    // The feature is a cfg of the build script too: without it, the build of
    // zintel-expand is not compiled into the script at all.
    #[cfg(feature = "cli")]
    build_cli(
        &toolchain,
        &manifest_dir,
        &out_dir,
        &archive,
        &runtime_for_bins,
    );
    #[cfg(not(feature = "cli"))]
    let _ = runtime_for_bins;
}

/// The `cli` feature's `zintel-expand` binary: compiles `host/*.cpp` (its
/// entry points stay in `host/main/`) into a second archive and links both
/// archives and the C++ runtime into the binary. `rustc-link-lib` only
/// reaches the library, and a proc-macro library is never linked into the
/// binary, so the binary gets its own link arguments.
#[cfg(feature = "cli")]
fn build_cli(
    toolchain: &Toolchain,
    manifest_dir: &Path,
    out_dir: &Path,
    engine_archive: &Path,
    runtime: &[String],
) {
    println!("cargo:rerun-if-changed=host");
    let srcs = manifest_dir.join("host");
    let entries = fs::read_dir(&srcs).unwrap_or_else(|e| {
        fail(format_args!(
            "zintel: cannot list the sources of zintel-expand in {}: {}",
            srcs.display(),
            e
        ))
    });
    let mut sources = Vec::new();
    for entry in entries {
        let name = match entry {
            Ok(entry) => entry.file_name().to_string_lossy().into_owned(),
            Err(e) => fail(format_args!(
                "zintel: cannot read {}: {}",
                srcs.display(),
                e
            )),
        };
        if name.ends_with(".cpp") {
            sources.push(name);
        }
    }
    sort(&mut sources);
    let mut units = Vec::with_capacity(sources.len());
    for name in sources {
        units.push(Unit {
            source: srcs.join(&name),
            object: name[..name.len() - ".cpp".len()].to_string(),
            name: format!("host/{}", name),
            effort: Effort::Full,
        });
    }
    let include = [manifest_dir.join("engine"), manifest_dir.to_path_buf()];
    let archive = toolchain.archive("zintel_cli", &units, &include, &out_dir.join("cli"));
    // The tool's archive first: it calls into the engine, and both into the
    // runtime.
    println!("cargo:rustc-link-arg-bins={}", archive.display());
    println!("cargo:rustc-link-arg-bins={}", engine_archive.display());
    for arg in runtime {
        println!("cargo:rustc-link-arg-bins={}", arg);
    }
}

/// One compile job: a source, the name it is reported by, the name of its
/// object file, and how much it is optimised.
struct Unit {
    name: String,
    /// Relative to the directory of the object, where the compile runs (see
    /// `Toolchain::compile_command`).
    source: PathBuf,
    object: String,
    effort: Effort,
}

/// The engine's compile jobs: its sources (the macro needs all of them) as
/// jumbo units, as many as compiles can run at once now, up to
/// `layout::MAX_UNITS`, grouped as toolchain/layout.rs says, all at light
/// optimisation.
fn compile_units(engine: &Path, out_dir: &Path) -> Vec<Unit> {
    let sources = engine_sources(engine).unwrap_or_else(|e| {
        fail(format_args!(
            "zintel: cannot list the engine sources in {}: {}",
            engine.display(),
            e
        ))
    });
    if sources.is_empty() {
        fail(format_args!(
            "zintel: no C++ sources found in {}",
            engine.display()
        ));
    }
    let count = layout::unit_count(engine_slots(), sources.len());

    let dir = out_dir.join("engine");
    if let Err(e) = fs::create_dir_all(&dir) {
        fail(format_args!(
            "zintel: cannot create {}: {}",
            dir.display(),
            e
        ));
    }
    let mut units = Vec::new();
    let mut made = 0;
    for unit in 0..count {
        let mut share = Vec::new();
        for rel in &sources {
            if layout::unit_of(rel, count) == unit {
                share.push(rel.clone());
            }
        }
        // A unit of the table whose sources are all gone is not compiled.
        if !share.is_empty() {
            let mut object = String::from("engine");
            object.push((b'0' + made) as char);
            made += 1;
            units.push(jumbo_unit(&dir, &share, &object));
        }
    }
    units
}

/// The unit `object` that includes `share`, written into `dir`.
fn jumbo_unit(dir: &Path, share: &[String], object: &str) -> Unit {
    let mut text = String::new();
    let mut names = Vec::with_capacity(share.len());
    for rel in share {
        // Found through `-I engine`, as the sources' own includes are.
        text.push_str("#include \"");
        text.push_str(rel);
        text.push_str("\"\n");
        names.push(format!("engine/{}", rel));
    }
    let file = format!("{}.cpp", object);
    let path = dir.join(&file);
    // Rewritten only when it changes, so its time stamp stays put.
    if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
        if let Err(e) = fs::write(&path, &text) {
            fail(format_args!(
                "zintel: cannot write {}: {}",
                path.display(),
                e
            ));
        }
    }
    Unit {
        name: plan::join(&names, ", "),
        source: PathBuf::from(file),
        object: object.to_string(),
        effort: Effort::Light,
    }
}

/// The `.cpp` files under `dir`, as paths relative to it with `/`
/// separators, sorted.
fn engine_sources(dir: &Path) -> io::Result<Vec<String>> {
    let mut found = Vec::new();
    // The directories still to list, relative to `dir`, each ending in `/`
    // but the first (pushed, not `vec![…]`: see `plan::lookup_names`).
    let mut dirs = Vec::new();
    dirs.push(String::new());
    while let Some(prefix) = dirs.pop() {
        for entry in fs::read_dir(dir.join(&prefix))? {
            let entry = entry?;
            let name = entry.file_name();
            let name = name.to_string_lossy();
            let mut rel = prefix.clone();
            rel.push_str(&name);
            if entry.file_type()?.is_dir() {
                rel.push('/');
                dirs.push(rel);
            } else if name.ends_with(".cpp") {
                found.push(rel);
            }
        }
    }
    sort(&mut found);
    Ok(found)
}

/// Sorts a few dozen names by insertion: the build script is compiled
/// without optimisation on every cold build, and the library's sort would
/// cost more code to generate than it ever saves here.
fn sort(names: &mut [String]) {
    for i in 1..names.len() {
        let mut j = i;
        while j > 0 && names[j - 1] > names[j] {
            names.swap(j - 1, j);
            j -= 1;
        }
    }
}

/// The plan, plus the environment the MSVC tools need when the build script
/// found them itself.
struct Toolchain {
    plan: Plan,
    tool_env: Vec<(String, String)>,
}

impl Toolchain {
    fn find(host: &str, out_dir: &Path) -> Toolchain {
        let env = |name: &str| env::var(name).ok();
        let is_file = |path: &str| Path::new(path).is_file();
        let cfg = Cfg::from_env(&env);
        let probe = out_dir.join("zintel_probe.cpp");
        if let Err(e) = fs::write(&probe, plan::PROBE_SOURCE) {
            fail(format_args!(
                "zintel: cannot write {}: {}",
                probe.display(),
                e
            ));
        }
        let flags_var = plan::lookup("CXXFLAGS", host, &env);
        let (user_flags, with_flags) = match &flags_var {
            Some((name, value)) => (plan::words(value), format!(", with {}={:?}", name, value)),
            None => (Vec::new(), String::new()),
        };

        // The MSVC branches are this platform's only (see toolchain/plan.rs).
        #[cfg_attr(not(target_env = "msvc"), allow(unused_mut))]
        let mut tool_env = Vec::new();
        #[cfg(target_env = "msvc")]
        if cfg.os == "windows" && cfg.env == "msvc" {
            println!("cargo:rerun-if-env-changed=VCINSTALLDIR");
            println!("cargo:rerun-if-env-changed=ProgramFiles(x86)");
            println!("cargo:rerun-if-env-changed=ProgramFiles");
            if env("VCINSTALLDIR").is_none() {
                tool_env = msvc_environment(&cfg, out_dir);
            }
        }

        // Not `vec![tool]`: see `plan::lookup_names`.
        let mut candidates = Vec::new();
        match plan::compiler_from_env(host, &env, &is_file) {
            Some(tool) => candidates.push(tool),
            None => candidates = plan::default_compilers(&cfg),
        }
        let explicit = candidates.len() == 1 && candidates[0].origin != "default";
        let mut tried = Vec::new();
        for compiler in candidates {
            let mut command = command(&compiler, &tool_env);
            command.args(&user_flags).arg("-E").arg(&probe);
            let output = match command.output() {
                Ok(output) => output,
                Err(e) if not_found(&e) && !explicit => {
                    tried.push(compiler.program.clone());
                    continue;
                }
                Err(e) => fail(format_args!(
                    "zintel: the C++ compiler `{}` (from {}) could not be run: {}. Set one of {} \
                     to a C++17 compiler.",
                    compiler.describe(),
                    compiler.origin,
                    e,
                    plan::join(&plan::lookup_names("CXX", host), ", ")
                )),
            };
            let stdout = String::from_utf8_lossy(&output.stdout);
            if !output.status.success() {
                fail(format_args!(
                    "zintel: the C++ compiler `{}` (from {}{}) cannot compile a \
                     file that includes <cstddef> for the host {} ({}):\n{}\n\
                     If this compiler is meant for another target, set HOST_CXX (or {}) to one for \
                     the host.",
                    compiler.describe(),
                    compiler.origin,
                    with_flags,
                    host,
                    output.status,
                    String::from_utf8_lossy(&output.stderr).trim_end(),
                    plan::lookup_names("CXX", host)[1]
                ));
            }
            let id = match plan::parse_probe(&stdout) {
                Ok(id) => id,
                Err(why) => fail(format_args!(
                    "zintel: cannot use the C++ compiler `{}` (from {}): {}.",
                    compiler.describe(),
                    compiler.origin,
                    why
                )),
            };
            match plan::plan(host, &env, &is_file, compiler, &id, &cfg) {
                Ok(mut plan) => {
                    plan.compiler.program = anchored(plan.compiler.program);
                    return Toolchain { plan, tool_env };
                }
                Err(why) => fail(format_args!("zintel: {}", why)),
            }
        }
        #[cfg(target_env = "msvc")]
        let hint = plan::MSVC_HINT;
        #[cfg(not(target_env = "msvc"))]
        let hint = "Install one (Debian: `apt-get install g++`), or set CXX.";
        fail(format_args!(
            "zintel: no C++ compiler found for {} (tried {}; none of {} is set). {}",
            host,
            plan::join(&tried, ", "),
            plan::join(&plan::lookup_names("CXX", host), ", "),
            hint
        ))
    }

    /// Compiles `units` into the archive `name` in `dir` and returns its
    /// path. Reports every failed unit at once.
    fn archive(&self, name: &str, units: &[Unit], include: &[PathBuf], dir: &Path) -> PathBuf {
        let plan = &self.plan;
        if let Err(e) = fs::create_dir_all(dir) {
            fail(format_args!(
                "zintel: cannot create {}: {}",
                dir.display(),
                e
            ));
        }
        let mut objects = Vec::with_capacity(units.len());
        let mut logs = Vec::with_capacity(units.len());
        let mut commands = Vec::with_capacity(units.len());
        for unit in units {
            let mut file = unit.object.clone();
            file.push('.');
            file.push_str(plan.object_ext);
            let object = dir.join(file);
            let mut file = unit.object.clone();
            file.push_str(".log");
            let log = dir.join(file);
            commands.push(self.compile_command(unit, &object, include, &log));
            objects.push(object);
            logs.push(log);
        }
        let (client, limit) = job_limits(units.len());
        let (ended, problems) = jobserver::run_all(&mut commands, client.as_ref(), limit);
        for problem in problems {
            println!("cargo:warning=zintel: {}", problem);
        }
        let mut failures = Vec::new();
        for i in 0..units.len() {
            let unit = &units[i];
            let status = match &ended[i] {
                Ok(status) => status,
                Err(e) => {
                    failures.push(format!(
                        "zintel: cannot run the C++ compiler ({:?}): {}",
                        commands[i], e
                    ));
                    continue;
                }
            };
            let said = self.diagnostics(unit, &logs[i]);
            if status.success() {
                for line in said.lines() {
                    if !line.trim().is_empty() {
                        println!("cargo:warning={}: {}", unit.name, line);
                    }
                }
            } else {
                failures.push(format!(
                    "zintel: compiling {} failed ({}):\n{:?}\n{}",
                    unit.name,
                    status,
                    commands[i],
                    said.trim_end()
                ));
            }
        }
        if !failures.is_empty() {
            fail(format_args!("{}", plan::join(&failures, "\n\n")));
        }

        let archive = dir.join(plan.archive_file(name));
        // `ar` adds to an existing archive; start afresh so that no object of
        // a removed source stays behind.
        match fs::remove_file(&archive) {
            Ok(()) => {}
            Err(e) if not_found(&e) => {}
            Err(e) => fail(format_args!(
                "zintel: cannot remove {}: {}",
                archive.display(),
                e
            )),
        }
        let mut command = command(&plan.archiver, &self.tool_env);
        match plan.syntax {
            Syntax::Gnu => {
                command.arg("crs").arg(&archive);
            }
            #[cfg(target_env = "msvc")]
            Syntax::Msvc => {
                let mut out = OsString::from("/OUT:");
                out.push(&archive);
                command.arg("/NOLOGO").arg(out);
            }
        }
        for object in &objects {
            command.arg(object);
        }
        let output = run(&mut command, &plan.archiver, "AR");
        if !output.status.success() {
            fail(format_args!(
                "zintel: the archiver `{}` (from {}) failed ({}):\n{}{}",
                plan.archiver.describe(),
                plan.archiver.origin,
                output.status,
                String::from_utf8_lossy(&output.stdout),
                String::from_utf8_lossy(&output.stderr).trim_end()
            ));
        }
        archive
    }

    /// The compile of `unit` into `object`. What the compiler says, on
    /// either stream, goes to the file `log`: the compiles run at once, and
    /// a file never fills up and stops a compiler as a pipe nobody reads
    /// would.
    fn compile_command(
        &self,
        unit: &Unit,
        object: &Path,
        include: &[PathBuf],
        log: &Path,
    ) -> Command {
        let plan = &self.plan;
        let mut command = command(&plan.compiler, &self.tool_env);
        // A compiler cache (ccache, sccache) keys a compile on the source's
        // path as given, and the preprocessor writes that path into its
        // output. The unity sources are written into OUT_DIR, which differs
        // for every target directory, so they are compiled from their own
        // directory and named relative to it: a second target directory is
        // then served from the cache. The engine's own sources are reached
        // through `-I`, by absolute paths that are the package's.
        command.current_dir(object.parent().expect("object directory"));
        let source = &unit.source;
        command.args(match unit.effort {
            Effort::Full => &plan.flags,
            Effort::Light => &plan.light_flags,
        });
        match plan.syntax {
            Syntax::Gnu => {
                for dir in include {
                    command.arg("-I").arg(dir);
                }
                command.arg("-c").arg(source).arg("-o").arg(object);
            }
            #[cfg(target_env = "msvc")]
            Syntax::Msvc => {
                for dir in include {
                    let mut flag = OsString::from("/I");
                    flag.push(dir);
                    command.arg(flag);
                }
                let mut out = OsString::from("/Fo");
                out.push(object);
                command.arg("/c").arg(source).arg(out);
            }
        }
        let file = match fs::File::create(log) {
            Ok(file) => file,
            Err(e) => fail(format_args!(
                "zintel: cannot create {}: {}",
                log.display(),
                e
            )),
        };
        match file.try_clone() {
            Ok(copy) => {
                command.stdout(copy);
            }
            Err(e) => fail(format_args!("zintel: cannot open {}: {}", log.display(), e)),
        }
        command.stderr(file);
        // As `output()` would: a compiler has nothing to read.
        command.stdin(Stdio::null());
        command
    }

    /// What the compile of `unit` said, from its log.
    #[cfg_attr(not(target_env = "msvc"), allow(unused_variables))]
    fn diagnostics(&self, unit: &Unit, log: &Path) -> String {
        let said = match fs::read(log) {
            Ok(bytes) => String::from_utf8_lossy(&bytes).into_owned(),
            Err(e) => format!("(cannot read {}: {})", log.display(), e),
        };
        #[cfg(target_env = "msvc")]
        if matches!(self.plan.syntax, Syntax::Msvc) {
            return without_source_name(&said, unit);
        }
        said
    }

    fn link_archive(&self, name: &str, archive: &Path) {
        let dir = archive.parent().expect("archive directory");
        println!("cargo:rustc-link-search=native={}", dir.display());
        println!("cargo:rustc-link-lib=static={}", name);
    }

    /// The C++ runtime and the linker flags that go with it. Returns the
    /// runtime again as link arguments of their own, for a binary: the static
    /// archives by their full paths, in link order, or the shared library.
    fn link_runtime(&self) -> Vec<String> {
        let plan = &self.plan;
        let mut for_bins = Vec::new();
        match &plan.runtime {
            Runtime::Static(archives) => {
                for (name, file) in archives {
                    let found = self.runtime_archive(file);
                    println!("cargo:rustc-link-search=native={}", found.display());
                    println!("cargo:rustc-link-lib=static={}", name);
                    for_bins.push(found.join(file).to_string_lossy().into_owned());
                }
            }
            #[cfg(target_vendor = "apple")]
            Runtime::Dylib(name) => {
                println!("cargo:rustc-link-lib=dylib={}", name);
                for_bins.push(format!("-l{}", name));
            }
            #[cfg(target_env = "msvc")]
            Runtime::FromObjects => {}
        }
        for arg in &plan.link_args {
            println!("cargo:rustc-link-arg={}", arg);
        }
        for_bins
    }

    /// The directory that holds the compiler's `file` (a static runtime
    /// archive).
    fn runtime_archive(&self, file: &str) -> PathBuf {
        let plan = &self.plan;
        let mut command = command(&plan.compiler, &self.tool_env);
        command
            .args(&plan.flags)
            .arg(format!("-print-file-name={}", file));
        let output = run(&mut command, &plan.compiler, "CXX");
        let printed = String::from_utf8_lossy(&output.stdout).trim().to_owned();
        let path = PathBuf::from(&printed);
        // A compiler that knows no such file prints the bare name back.
        if !output.status.success() || !path.is_absolute() || !path.is_file() {
            fail(format_args!(
                "zintel: `{}` (from {}) has no {} (asked with -print-file-name, it printed `{}`). \
                 zintel links the C++ runtime statically and privately, so that the macro does not \
                 share the compiler's own: {}, or set CXX to a compiler that has one.",
                plan.compiler.describe(),
                plan.compiler.origin,
                file,
                printed,
                plan::missing_runtime_hint(file)
            ));
        }
        match path.parent() {
            Some(dir) => dir.to_path_buf(),
            None => fail(format_args!("zintel: `{}` has no directory", printed)),
        }
    }
}

/// `program` as a path that means the same from any directory: the
/// compiles run in their output directories (see `compile_command`), so a
/// compiler named by a relative path is made the package directory's, where
/// the build script runs and where the path was found. A bare name is
/// looked up in PATH, and stays as it is.
fn anchored(program: String) -> String {
    let mut has_dir = false;
    for &b in program.as_bytes() {
        if b == b'/' || (cfg!(windows) && b == b'\\') {
            has_dir = true;
        }
    }
    if !has_dir || Path::new(&program).is_absolute() {
        return program;
    }
    match env::current_dir() {
        Ok(dir) => dir.join(&program).to_string_lossy().into_owned(),
        Err(_) => program,
    }
}

/// What cl said, less the source's name, which it prints on every compile:
/// that is no warning.
#[cfg(target_env = "msvc")]
fn without_source_name(said: &str, unit: &Unit) -> String {
    let file_name = unit.source.file_name().unwrap_or_default();
    let file_name = file_name.to_string_lossy();
    let mut kept = String::new();
    for line in said.lines() {
        if line.trim() != file_name {
            kept.push_str(line);
            kept.push('\n');
        }
    }
    kept
}

#[cfg_attr(not(target_env = "msvc"), allow(unused_variables))]
fn command(tool: &Tool, tool_env: &[(String, String)]) -> Command {
    let mut command = Command::new(&tool.program);
    command.args(&tool.args);
    // Only ever set where msvc_environment found the tools.
    #[cfg(target_env = "msvc")]
    for (name, value) in tool_env {
        command.env(name, value);
    }
    command
}

fn run(command: &mut Command, tool: &Tool, var: &str) -> Output {
    match command.output() {
        Ok(output) => output,
        Err(e) => fail(format_args!(
            "zintel: cannot run `{}` (from {}): {}. Set {} to choose another.",
            tool.describe(),
            tool.origin,
            e,
            var
        )),
    }
}

/// Whether `e` says that a file or program is not there. On Unix the
/// error's number says so, without the code that maps every number to its
/// kind; Windows' "program not found" has no number.
#[cfg(unix)]
fn not_found(e: &io::Error) -> bool {
    e.raw_os_error() == Some(2)
}

#[cfg(not(unix))]
fn not_found(e: &io::Error) -> bool {
    e.kind() == io::ErrorKind::NotFound
}

/// Cargo's job count and the jobserver it names, if any.
fn job_env() -> (usize, Option<jobserver::Auth>) {
    let num_jobs = match env::var("NUM_JOBS") {
        Ok(n) => jobserver::decimal(&n).unwrap_or(1) as usize,
        Err(_) => 1,
    };
    let names: &[&str] = &["CARGO_MAKEFLAGS", "MAKEFLAGS", "MFLAGS"];
    for name in names {
        if let Ok(flags) = env::var(name) {
            return (num_jobs, jobserver::parse_makeflags(&flags));
        }
    }
    (num_jobs, None)
}

/// How many engine compiles can run at once now (see `layout::slots`). A
/// jobserver that cannot be used means one compile at a time; job_limits
/// says so.
fn engine_slots() -> usize {
    let (num_jobs, auth) = job_env();
    match auth {
        None => layout::slots(num_jobs, None),
        Some(auth) => match jobserver::Client::open(&auth) {
            Ok(client) => layout::slots(num_jobs, Some(&client)),
            Err(_why) => 1,
        },
    }
}

/// The jobserver to take tokens from, and how many compiles may run at
/// once at most. A jobserver that is named but cannot be used means one
/// compile at a time: cargo's limit is unknown then.
fn job_limits(jobs: usize) -> (Option<jobserver::Client>, usize) {
    let (num_jobs, auth) = job_env();
    let auth = match auth {
        Some(auth) => auth,
        None => return (None, num_jobs.min(jobs)),
    };
    match jobserver::Client::open(&auth) {
        Ok(client) => (Some(client), num_jobs.max(1).min(jobs)),
        Err(why) => {
            if cfg!(unix) {
                println!(
                    "cargo:warning=zintel: cannot use the jobserver ({}); compiling one file at a time",
                    why
                );
            }
            (None, 1)
        }
    }
}

/// The MSVC tools' environment (PATH, INCLUDE, LIB) outside a Developer
/// Prompt: the newest Visual Studio with the C++ tools, found with vswhere
/// as the `cc` crate does, set up by its vcvarsall.bat. Empty when there is
/// none; the compiler probe then says what to do.
#[cfg(target_env = "msvc")]
fn msvc_environment(cfg: &Cfg, out_dir: &Path) -> Vec<(String, String)> {
    let arch = match plan::vcvars_arch(&cfg.arch) {
        Some(arch) => arch,
        None => return Vec::new(),
    };
    let program_files = match env::var("ProgramFiles(x86)").or_else(|_| env::var("ProgramFiles")) {
        Ok(dir) => PathBuf::from(dir),
        Err(_) => return Vec::new(),
    };
    let vswhere = program_files.join(r"Microsoft Visual Studio\Installer\vswhere.exe");
    if !vswhere.is_file() {
        return Vec::new();
    }
    let component = if arch == "arm64" {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    };
    let output = match Command::new(&vswhere)
        .args(["-latest", "-products", "*", "-requires", component])
        .args(["-property", "installationPath", "-nologo"])
        .output()
    {
        Ok(output) if output.status.success() => output,
        _ => return Vec::new(),
    };
    let install = match plan::parse_vswhere(&String::from_utf8_lossy(&output.stdout)) {
        Some(dir) => PathBuf::from(dir),
        None => return Vec::new(),
    };
    let vcvars = install.join(r"VC\Auxiliary\Build\vcvarsall.bat");
    if !vcvars.is_file() {
        return Vec::new();
    }
    // A batch file of our own, so that no quoting passes through cmd's
    // command line.
    let script = out_dir.join("zintel_vcvars.bat");
    let body = format!("@call \"{}\" {} >nul\r\n@set\r\n", vcvars.display(), arch);
    if fs::write(&script, body).is_err() {
        return Vec::new();
    }
    match Command::new("cmd")
        .arg("/d")
        .arg("/c")
        .arg(&script)
        .output()
    {
        Ok(output) if output.status.success() => {
            plan::parse_vcvars(&String::from_utf8_lossy(&output.stdout))
        }
        _ => Vec::new(),
    }
}

/// Stops the build with `message`. Takes the message's pieces rather than a
/// string, which saves a string and its clean-up at each of the many places
/// that call it, in a script compiled unoptimised.
fn fail(message: fmt::Arguments) -> ! {
    eprintln!("{}", message);
    process::exit(1)
}
