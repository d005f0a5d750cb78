//! Compiles the C++ engine into a static library and links it into the
//! proc macro, together with the C++ runtime the compiler uses.
//!
//! What to run and with which flags is decided in `toolchain/plan.rs`, from
//! the environment and from what the compiler says about itself; this file
//! runs the programs. On ELF systems the runtime is linked statically and
//! kept private: rustc itself carries LLVM's C++ runtime, and a macro library
//! that bound to a shared one would share (or fight over) that copy inside
//! the compiler process.
//!
//! The messages that stop the build are made by the functions at the end of
//! this file, from borrowed parts: the script is compiled without
//! optimisation on every cold build, and a message written out where the
//! work holds its strings and lists costs a clean-up path for each of its
//! pieces.

#[path = "toolchain/jobserver.rs"]
mod jobserver;
#[path = "toolchain/layout.rs"]
mod layout;
#[path = "toolchain/plan.rs"]
mod plan;

use plan::{Cfg, Effort, Identity, Plan, Runtime, Syntax, Tool};
use std::env;
#[cfg(target_env = "msvc")]
use std::ffi::OsString;
use std::fmt;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{self, Command, ExitStatus, Output, Stdio};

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
    let jobs = Jobs::from_env();
    let engine_dir = out_dir.join("engine");
    let units = compile_units(&engine, &engine_dir, &jobs);
    let archive = toolchain.archive("zintel_engine", &units, &[engine], &engine_dir, &jobs);
    println!("cargo:rustc-link-search=native={}", engine_dir.display());
    println!("cargo:rustc-link-lib=static=zintel_engine");
    let runtime_for_bins = toolchain.link_runtime();

    // The feature is a cfg of the build script too: without it, the build of
    // zintel-expand is not compiled into the script at all.
    #[cfg(feature = "cli")]
    build_cli(
        &toolchain,
        &manifest_dir,
        &out_dir,
        &jobs,
        &archive,
        &runtime_for_bins,
    );
    #[cfg(not(feature = "cli"))]
    let _ = (archive, runtime_for_bins);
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
    jobs: &Jobs,
    engine_archive: &Path,
    runtime: &[String],
) {
    println!("cargo:rerun-if-changed=host");
    let srcs = manifest_dir.join("host");
    let entries = match fs::read_dir(&srcs) {
        Ok(entries) => entries,
        Err(e) => cannot("list the sources of zintel-expand in", &srcs, e),
    };
    let mut sources = Vec::new();
    for entry in entries {
        let name = match entry {
            Ok(entry) => entry.file_name().to_string_lossy().into_owned(),
            Err(e) => cannot("read", &srcs, e),
        };
        if name.ends_with(".cpp") {
            sources.push(name);
        }
    }
    sort(&mut sources);
    let dir = out_dir.join("cli");
    create_dir(&dir);
    let mut units = Vec::with_capacity(sources.len());
    for name in sources {
        units.push(Unit {
            source: srcs.join(&name),
            object: name[..name.len() - ".cpp".len()].to_owned(),
            name: format!("host/{}", name),
            effort: Effort::Full,
        });
    }
    let include = [manifest_dir.join("engine"), manifest_dir.to_path_buf()];
    let archive = toolchain.archive("zintel_cli", &units, &include, &dir, jobs);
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

/// The engine's compile jobs, written into `dir`: its sources (the macro
/// needs all of them) as jumbo units, as many as compiles can run at once
/// now, up to `layout::MAX_UNITS`, grouped as toolchain/layout.rs says, all
/// at light optimisation.
fn compile_units(engine: &Path, dir: &Path, jobs: &Jobs) -> Vec<Unit> {
    let sources = match engine_sources(engine) {
        Ok(sources) => sources,
        Err(e) => cannot("list the engine sources in", engine, e),
    };
    if sources.is_empty() {
        fail(format_args!(
            "zintel: no C++ sources found in {}",
            engine.display()
        ));
    }
    let count = layout::unit_count(
        layout::slots(jobs.limit, jobs.client.as_ref()),
        sources.len(),
    );
    create_dir(dir);
    let mut units = Vec::new();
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
            object.push((b'0' + units.len() as u8) as char);
            units.push(jumbo_unit(dir, &share, object));
        }
    }
    units
}

/// The unit `object` that includes `share`, written into `dir`.
fn jumbo_unit(dir: &Path, share: &[String], object: String) -> Unit {
    let mut text = String::new();
    let mut name = String::new();
    for rel in share {
        // Found through `-I engine`, as the sources' own includes are.
        text.push_str("#include \"");
        text.push_str(rel);
        text.push_str("\"\n");
        if !name.is_empty() {
            name.push_str(", ");
        }
        name.push_str("engine/");
        name.push_str(rel);
    }
    let mut file = object.clone();
    file.push_str(".cpp");
    let path = dir.join(&file);
    // Rewritten only when it changes, so its time stamp stays put.
    if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
        write(&path, &text);
    }
    Unit {
        name,
        source: PathBuf::from(file),
        object,
        effort: Effort::Light,
    }
}

/// The `.cpp` files under `dir`, as paths relative to it with `/`
/// separators, sorted.
fn engine_sources(dir: &Path) -> io::Result<Vec<String>> {
    let mut found = Vec::new();
    // The directories still to list, relative to `dir`, each ending in `/`
    // but the first.
    let mut dirs = Vec::new();
    dirs.push(String::new());
    while let Some(prefix) = dirs.pop() {
        for entry in fs::read_dir(dir.join(&prefix))? {
            let entry = entry?;
            let mut rel = prefix.clone();
            rel.push_str(&entry.file_name().to_string_lossy());
            if entry.file_type()?.is_dir() {
                rel.push('/');
                dirs.push(rel);
            } else if rel.ends_with(".cpp") {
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

/// How many compiles may run at once, and the jobserver that hands out the
/// rights to run more than one. Asked once: the engine's grouping counts
/// its free tokens, and the compiles take them.
struct Jobs {
    client: Option<jobserver::Client>,
    limit: usize,
}

impl Jobs {
    /// Cargo's job count and its jobserver. A jobserver that is named but
    /// cannot be used means one compile at a time: cargo's limit is unknown
    /// then.
    fn from_env() -> Jobs {
        let limit = match env::var("NUM_JOBS") {
            Ok(n) => jobserver::decimal(&n).unwrap_or(1) as usize,
            Err(_) => 1,
        };
        let mut auth = None;
        let names: &[&str] = &["CARGO_MAKEFLAGS", "MAKEFLAGS", "MFLAGS"];
        for &name in names {
            if let Ok(flags) = env::var(name) {
                auth = jobserver::parse_makeflags(&flags);
                break;
            }
        }
        let auth = match auth {
            Some(auth) => auth,
            None => {
                return Jobs {
                    client: None,
                    limit,
                }
            }
        };
        match jobserver::Client::open(&auth) {
            Ok(client) => Jobs {
                client: Some(client),
                limit: limit.max(1),
            },
            Err(why) => {
                if cfg!(unix) {
                    println!(
                        "cargo:warning=zintel: cannot use the jobserver ({}); compiling one file at a time",
                        why
                    );
                }
                Jobs {
                    client: None,
                    limit: 1,
                }
            }
        }
    }
}

/// The environment the MSVC tools need when the build script found them
/// itself; nothing on every other platform.
struct ToolEnv {
    #[cfg(target_env = "msvc")]
    vars: Vec<(String, String)>,
}

/// The plan, and the environment its tools run in.
struct Toolchain {
    plan: Plan,
    tool_env: ToolEnv,
}

impl Toolchain {
    fn find(host: &str, out_dir: &Path) -> Toolchain {
        let env = |name: &str| env::var(name).ok();
        let is_file = |path: &str| Path::new(path).is_file();
        let cfg = Cfg::from_env(&env);
        let probe = out_dir.join("zintel_probe.cpp");
        write(&probe, plan::PROBE_SOURCE);
        let flags_var = plan::lookup("CXXFLAGS", host, &env);
        let user_flags = match &flags_var {
            Some((_, value)) => plan::words(value),
            None => Vec::new(),
        };

        // The MSVC branches are this platform's only (see toolchain/plan.rs).
        #[cfg(target_env = "msvc")]
        let tool_env = ToolEnv {
            vars: msvc_environment(&cfg, out_dir),
        };
        #[cfg(not(target_env = "msvc"))]
        let tool_env = ToolEnv {};

        let probe = Probe {
            host,
            source: &probe,
            flags_var: flags_var.as_ref(),
            user_flags: &user_flags,
            tool_env: &tool_env,
        };
        let (compiler, id) = probe.compiler(&cfg, &env, &is_file);
        match plan::plan(host, &env, &is_file, compiler, &id, &cfg) {
            Ok(mut plan) => {
                plan.compiler.program = anchored(plan.compiler.program);
                Toolchain { plan, tool_env }
            }
            Err(why) => fail(format_args!("zintel: {}", why)),
        }
    }

    /// Compiles `units` into the archive `name` in `dir`, which holds the
    /// jumbo units' sources, and returns its path. Reports every failed
    /// unit at once.
    fn archive(
        &self,
        name: &str,
        units: &[Unit],
        include: &[PathBuf],
        dir: &Path,
        jobs: &Jobs,
    ) -> PathBuf {
        let plan = &self.plan;
        let mut commands = Vec::with_capacity(units.len());
        for unit in units {
            commands.push(self.compile_command(unit, dir, include));
        }
        let (ended, problems) = jobserver::run_all(
            &mut commands,
            jobs.client.as_ref(),
            jobs.limit.min(units.len()),
        );
        for problem in problems {
            println!("cargo:warning=zintel: {}", problem);
        }
        let mut failed = false;
        for i in 0..units.len() {
            let unit = &units[i];
            let status = match &ended[i] {
                Ok(status) => status,
                Err(e) => {
                    failure(
                        failed,
                        format_args!(
                            "zintel: cannot run the C++ compiler ({:?}): {}",
                            commands[i], e
                        ),
                    );
                    failed = true;
                    continue;
                }
            };
            let said = self.diagnostics(unit, &output_file(dir, &unit.object, "log"));
            if status.success() {
                for line in said.lines() {
                    if !line.trim().is_empty() {
                        println!("cargo:warning={}: {}", unit.name, line);
                    }
                }
            } else {
                compile_failed(failed, unit, status, &commands[i], &said);
                failed = true;
            }
        }
        if failed {
            process::exit(1);
        }

        let archive = dir.join(plan.archive_file(name));
        // `ar` adds to an existing archive; start afresh so that no object of
        // a removed source stays behind.
        if let Err(e) = fs::remove_file(&archive) {
            if !not_found(&e) {
                cannot("remove", &archive, e);
            }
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
        for unit in units {
            command.arg(output_file(dir, &unit.object, plan.object_ext));
        }
        let output = run(&mut command, &plan.archiver, "AR");
        if !output.status.success() {
            archiver_failed(&plan.archiver, &output);
        }
        archive
    }

    /// The compile of `unit` into its object in `dir`. What the compiler
    /// says, on either stream, goes to the unit's log file there: the
    /// compiles run at once, and a file never fills up and stops a compiler
    /// as a pipe nobody reads would.
    fn compile_command(&self, unit: &Unit, dir: &Path, include: &[PathBuf]) -> Command {
        let plan = &self.plan;
        let object = output_file(dir, &unit.object, plan.object_ext);
        let mut command = command(&plan.compiler, &self.tool_env);
        // A compiler cache (ccache, sccache) keys a compile on the source's
        // path as given, and the preprocessor writes that path into its
        // output. The unity sources are written into OUT_DIR, which differs
        // for every target directory, so they are compiled from their own
        // directory and named relative to it: a second target directory is
        // then served from the cache. The engine's own sources are reached
        // through `-I`, by absolute paths that are the package's.
        command.current_dir(dir);
        let flags: &[String] = match unit.effort {
            Effort::Full => &plan.flags,
            Effort::Light => &plan.light_flags,
        };
        command.args(flags);
        match plan.syntax {
            Syntax::Gnu => {
                for dir in include {
                    command.arg("-I").arg(dir);
                }
                command.arg("-c").arg(&unit.source).arg("-o").arg(object);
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
                command.arg("/c").arg(&unit.source).arg(out);
            }
        }
        let log = output_file(dir, &unit.object, "log");
        let file = match fs::File::create(&log) {
            Ok(file) => file,
            Err(e) => cannot("create", &log, e),
        };
        match file.try_clone() {
            Ok(copy) => {
                command.stdout(copy);
            }
            Err(e) => cannot("open", &log, e),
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

    /// The C++ runtime and the linker flags that go with it. Returns the
    /// runtime again as link arguments of their own, for a binary: the static
    /// archives by their full paths, in link order, or the shared library.
    fn link_runtime(&self) -> Vec<String> {
        let plan = &self.plan;
        let mut for_bins = Vec::new();
        match &plan.runtime {
            Runtime::Static(archives) => {
                for &(name, file) in *archives {
                    let found = self.runtime_archive(file);
                    println!(
                        "cargo:rustc-link-search=native={}",
                        found.parent().expect("runtime archive directory").display()
                    );
                    println!("cargo:rustc-link-lib=static={}", name);
                    for_bins.push(found.to_string_lossy().into_owned());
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
        for arg in plan.link_args {
            println!("cargo:rustc-link-arg={}", arg);
        }
        for_bins
    }

    /// The path of the compiler's `file` (a static runtime archive).
    fn runtime_archive(&self, file: &str) -> PathBuf {
        let plan = &self.plan;
        let mut command = command(&plan.compiler, &self.tool_env);
        command
            .args(&plan.flags)
            .arg(format!("-print-file-name={}", file));
        let output = run(&mut command, &plan.compiler, "CXX");
        let printed = String::from_utf8_lossy(&output.stdout);
        let path = Path::new(printed.trim());
        // A compiler that knows no such file prints the bare name back.
        if !output.status.success() || !path.is_absolute() || !path.is_file() {
            no_runtime(&plan.compiler, file, printed.trim());
        }
        path.to_path_buf()
    }
}

/// The compiler's preprocessing of the probe source, which says what the
/// compiler is.
struct Probe<'a> {
    host: &'a str,
    source: &'a Path,
    flags_var: Option<&'a (String, String)>,
    user_flags: &'a [String],
    tool_env: &'a ToolEnv,
}

impl Probe<'_> {
    /// The compiler the environment names, or else the first of the
    /// defaults that is there, and what it is.
    fn compiler(
        &self,
        cfg: &Cfg,
        env: &dyn Fn(&str) -> Option<String>,
        is_file: &dyn Fn(&str) -> bool,
    ) -> (Tool, Identity) {
        if let Some(compiler) = plan::compiler_from_env(self.host, env, is_file) {
            return match self.identify(&compiler) {
                Ok(id) => (compiler, id),
                Err(e) => cannot_run_compiler(&compiler, self.host, e),
            };
        }
        let mut tried = Vec::new();
        for name in plan::default_compilers(cfg) {
            let compiler = Tool::named(name, "default");
            match self.identify(&compiler) {
                Ok(id) => return (compiler, id),
                Err(e) if not_found(&e) => tried.push(compiler.program),
                Err(e) => cannot_run_compiler(&compiler, self.host, e),
            }
        }
        no_compiler(self.host, &tried)
    }

    /// What `compiler` is, or why it could not be run. A compiler that runs
    /// but fails, or is none the plan knows, stops the build.
    fn identify(&self, compiler: &Tool) -> io::Result<Identity> {
        let mut command = command(compiler, self.tool_env);
        command.args(self.user_flags).arg("-E").arg(self.source);
        let output = command.output()?;
        if !output.status.success() {
            probe_failed(compiler, self.flags_var, self.host, &output);
        }
        match plan::parse_probe(&String::from_utf8_lossy(&output.stdout)) {
            Ok(id) => Ok(id),
            Err(why) => unusable_compiler(compiler, &why),
        }
    }
}

/// `program` as a path that means the same from any directory: the
/// compiles run in their output directories (see `compile_command`), so a
/// compiler named by a relative path is made the package directory's, where
/// the build script runs and where the path was found. A bare name is
/// looked up in PATH, and stays as it is.
fn anchored(program: String) -> String {
    let path = Path::new(&program);
    let bare = match path.parent() {
        Some(dir) => dir.as_os_str().is_empty(),
        None => true,
    };
    if bare || path.is_absolute() {
        return program;
    }
    match env::current_dir() {
        Ok(dir) => dir.join(path).to_string_lossy().into_owned(),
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

/// The file `stem.ext` in `dir`: a unit's object or log.
fn output_file(dir: &Path, stem: &str, ext: &str) -> PathBuf {
    let mut file = String::with_capacity(stem.len() + 1 + ext.len());
    file.push_str(stem);
    file.push('.');
    file.push_str(ext);
    dir.join(file)
}

#[cfg_attr(not(target_env = "msvc"), allow(unused_variables))]
fn command(tool: &Tool, tool_env: &ToolEnv) -> Command {
    let mut command = Command::new(&tool.program);
    command.args(&tool.args);
    // Only ever set where msvc_environment found the tools.
    #[cfg(target_env = "msvc")]
    for (name, value) in &tool_env.vars {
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

fn create_dir(dir: &Path) {
    if let Err(e) = fs::create_dir_all(dir) {
        cannot("create", dir, e);
    }
}

fn write(path: &Path, text: &str) {
    if let Err(e) = fs::write(path, text) {
        cannot("write", path, e);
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

/// The MSVC tools' environment (PATH, INCLUDE, LIB) outside a Developer
/// Prompt: the newest Visual Studio with the C++ tools, found with vswhere
/// as the `cc` crate does, set up by its vcvarsall.bat. Empty when there is
/// none, or in a Developer Prompt, where the tools are found already; the
/// compiler probe then says what to do.
#[cfg(target_env = "msvc")]
fn msvc_environment(cfg: &Cfg, out_dir: &Path) -> Vec<(String, String)> {
    if !(cfg.os == "windows" && cfg.env == "msvc") {
        return Vec::new();
    }
    println!("cargo:rerun-if-env-changed=VCINSTALLDIR");
    println!("cargo:rerun-if-env-changed=ProgramFiles(x86)");
    println!("cargo:rerun-if-env-changed=ProgramFiles");
    if env::var("VCINSTALLDIR").is_ok() {
        return Vec::new();
    }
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

// The messages that stop the build.

/// Stops the build with `message`. Takes the message's pieces rather than a
/// string, which saves a string and its clean-up at each place that calls
/// it.
fn fail(message: fmt::Arguments) -> ! {
    failure(false, message);
    process::exit(1)
}

/// Says why the build will stop, and lets it go on to find more reasons:
/// a blank line after the reasons given `before`.
fn failure(before: bool, message: fmt::Arguments) {
    if before {
        eprintln!();
    }
    eprintln!("{}", message);
}

/// Stops the build: the file operation `what` failed on `path`.
fn cannot(what: &str, path: &Path, e: io::Error) -> ! {
    fail(format_args!(
        "zintel: cannot {} {}: {}",
        what,
        path.display(),
        e
    ))
}

fn cannot_run_compiler(compiler: &Tool, host: &str, e: io::Error) -> ! {
    fail(format_args!(
        "zintel: the C++ compiler `{}` (from {}) could not be run: {}. Set one of {} \
         to a C++17 compiler.",
        compiler.describe(),
        compiler.origin,
        e,
        plan::join(&plan::lookup_names("CXX", host), ", ")
    ))
}

fn probe_failed(
    compiler: &Tool,
    flags_var: Option<&(String, String)>,
    host: &str,
    output: &Output,
) -> ! {
    let with_flags = match flags_var {
        Some((name, value)) => format!(", with {}={:?}", name, value),
        None => String::new(),
    };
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
    ))
}

fn unusable_compiler(compiler: &Tool, why: &str) -> ! {
    fail(format_args!(
        "zintel: cannot use the C++ compiler `{}` (from {}): {}.",
        compiler.describe(),
        compiler.origin,
        why
    ))
}

fn no_compiler(host: &str, tried: &[String]) -> ! {
    #[cfg(target_env = "msvc")]
    let hint = plan::MSVC_HINT;
    #[cfg(not(target_env = "msvc"))]
    let hint = "Install one (Debian: `apt-get install g++`), or set CXX.";
    fail(format_args!(
        "zintel: no C++ compiler found for {} (tried {}; none of {} is set). {}",
        host,
        plan::join(tried, ", "),
        plan::join(&plan::lookup_names("CXX", host), ", "),
        hint
    ))
}

/// Says that `unit` failed to compile, run as `command`, and what the
/// compiler said.
fn compile_failed(before: bool, unit: &Unit, status: &ExitStatus, command: &Command, said: &str) {
    failure(
        before,
        format_args!(
            "zintel: compiling {} failed ({}):\n{:?}\n{}",
            unit.name,
            status,
            command,
            said.trim_end()
        ),
    );
}

fn archiver_failed(archiver: &Tool, output: &Output) -> ! {
    fail(format_args!(
        "zintel: the archiver `{}` (from {}) failed ({}):\n{}{}",
        archiver.describe(),
        archiver.origin,
        output.status,
        String::from_utf8_lossy(&output.stdout),
        String::from_utf8_lossy(&output.stderr).trim_end()
    ))
}

fn no_runtime(compiler: &Tool, file: &str, printed: &str) -> ! {
    fail(format_args!(
        "zintel: `{}` (from {}) has no {} (asked with -print-file-name, it printed `{}`). \
         zintel links the C++ runtime statically and privately, so that the macro does not \
         share the compiler's own: {}, or set CXX to a compiler that has one.",
        compiler.describe(),
        compiler.origin,
        file,
        printed,
        plan::missing_runtime_hint(file)
    ))
}
