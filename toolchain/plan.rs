//! Which C++ compiler builds the engine, with which flags, into which
//! archive, and which C++ runtime goes with it.
//!
//! Everything here is a pure function of the host triple, the environment,
//! what the compiler said about itself when probed, and cargo's `CARGO_CFG_*`
//! values. The build script runs the programs; the tests feed tables of setups
//! through the same functions.
//!
//! Variables are looked up the way the `cc` crate looks them up for the
//! machine a proc macro runs on: `CXX_<host>`, `CXX_<host with underscores>`,
//! `HOST_CXX`, then `CXX` (and likewise `CXXFLAGS`, `AR`, `CXXSTDLIB`). A
//! `CXX` meant for a cross target therefore never builds the proc macro when
//! `HOST_CXX` is set.

// The tests compare and print these types; the build script, compiled
// without optimisation on every cold build, does neither, so it is spared
// the derived code (`cfg(test)` holds in the tests that include this file).
// Its enums are matched and passed by reference rather than compared or
// copied: the first impl of a std trait such as `Clone` or `PartialEq` in a
// crate has rustc check it against every impl std has of that trait, which
// took 13 of the script's compile's 19 ms of coherence checking.

// A proc macro's build script is built for the machine it runs on, which
// is the machine the macro runs on: it only ever plans for that platform.
// So the branches for MSVC (`Syntax::Msvc`, `cfg(target_env = "msvc")`),
// Apple and MinGW stay out of the script's build on other platforms, and the
// tests, which include this file with `cfg(test)`, plan for every platform
// through the same functions. Where the script's platform and cargo's
// `CARGO_CFG_*` values could disagree (never for a proc macro), the plan
// takes the branches it has, and the checks that refuse a compiler for the
// wrong platform stay in every build.

/// The variables whose values decide the build, by their base name.
pub const TOOL_VARS: &[&str] = &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"];

/// Our own switch: `ZINTEL_DEBUG=1` builds the engine at `-O0 -g`.
pub const DEBUG_VAR: &str = "ZINTEL_DEBUG";

/// The names under which `base` is looked up for `host`, first match wins.
#[allow(clippy::vec_init_then_push)]
pub fn lookup_names(base: &str, host: &str) -> Vec<String> {
    let mut exact = String::with_capacity(base.len() + 1 + host.len());
    exact.push_str(base);
    exact.push('_');
    let mut underscores = exact.clone();
    exact.push_str(host);
    for c in host.chars() {
        underscores.push(if c == '-' { '_' } else { c });
    }
    let mut shared = String::from("HOST_");
    shared.push_str(base);
    // Pushed, not `vec![…]`, as the helpers below explain.
    let mut names = Vec::with_capacity(4);
    names.push(exact);
    names.push(underscores);
    names.push(shared);
    names.push(base.to_owned());
    names
}

/// Looks `base` up for `host`; returns the variable it came from and its
/// value.
pub fn lookup(
    base: &str,
    host: &str,
    env: &dyn Fn(&str) -> Option<String>,
) -> Option<(String, String)> {
    for name in lookup_names(base, host) {
        if let Some(value) = env(&name) {
            return Some((name, value));
        }
    }
    None
}

// The helpers below are plain loops rather than iterator chains (and plain
// pushes rather than `vec![…]`, whose boxed array is generic code too): the
// build script is compiled without optimisation on every cold build, and
// each chain costs it a set of generic instances to generate code for.
// Likewise strings are copied with `to_owned` and `String::from`: each type
// that `to_string` is called on brings its own path through `ToString`.

/// Owned copies of `list`.
pub fn owned(list: &[&str]) -> Vec<String> {
    let mut out = Vec::with_capacity(list.len());
    for s in list {
        out.push(String::from(*s));
    }
    out
}

/// The whitespace-separated words of `text`.
pub fn words(text: &str) -> Vec<String> {
    let mut out = Vec::new();
    for word in text.split_whitespace() {
        out.push(word.to_owned());
    }
    out
}

/// `list` with `separator` between its items.
pub fn join(list: &[String], separator: &str) -> String {
    let mut out = String::new();
    let mut first = true;
    for item in list {
        if !first {
            out.push_str(separator);
        }
        out.push_str(item);
        first = false;
    }
    out
}

/// A program and the arguments that come with it.
#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub struct Tool {
    pub program: String,
    pub args: Vec<String>,
    /// Where the choice came from, for messages: a variable name or
    /// "default".
    pub origin: String,
}

impl Tool {
    pub fn named(program: &str, origin: &str) -> Tool {
        Tool {
            program: program.to_owned(),
            args: Vec::new(),
            origin: origin.to_owned(),
        }
    }

    pub fn describe(&self) -> String {
        let mut text = self.program.clone();
        for arg in &self.args {
            text.push(' ');
            text.push_str(arg);
        }
        text
    }
}

/// A tool variable's value: a value that names an existing file is one path
/// (Windows paths often contain spaces); anything else is a program followed
/// by its arguments (`ccache g++`, `g++ -m32`).
pub fn split_tool(value: &str, origin: &str, is_file: &dyn Fn(&str) -> bool) -> Option<Tool> {
    let trimmed = value.trim();
    if trimmed.is_empty() {
        return None;
    }
    if is_file(trimmed) {
        return Some(Tool::named(trimmed, origin));
    }
    let mut args = words(trimmed);
    let program = args.remove(0);
    Some(Tool {
        program,
        args,
        origin: origin.to_owned(),
    })
}

/// What cargo says about the machine the proc macro is built for (the host).
#[cfg_attr(test, derive(Clone, Debug, Default, PartialEq, Eq))]
pub struct Cfg {
    pub os: String,
    pub env: String,
    pub vendor: String,
    pub arch: String,
    /// `target_feature`s: MSVC's CRT follows `crt-static`.
    #[cfg(any(test, target_env = "msvc"))]
    pub features: Vec<String>,
}

impl Cfg {
    pub fn from_env(env: &dyn Fn(&str) -> Option<String>) -> Cfg {
        #[cfg(any(test, target_env = "msvc"))]
        let mut features = Vec::new();
        #[cfg(any(test, target_env = "msvc"))]
        for feature in env("CARGO_CFG_TARGET_FEATURE")
            .unwrap_or_default()
            .split(',')
        {
            if !feature.is_empty() {
                features.push(feature.to_owned());
            }
        }
        Cfg {
            os: env("CARGO_CFG_TARGET_OS").unwrap_or_default(),
            env: env("CARGO_CFG_TARGET_ENV").unwrap_or_default(),
            vendor: env("CARGO_CFG_TARGET_VENDOR").unwrap_or_default(),
            arch: env("CARGO_CFG_TARGET_ARCH").unwrap_or_default(),
            #[cfg(any(test, target_env = "msvc"))]
            features,
        }
    }

    fn is_msvc(&self) -> bool {
        self.os == "windows" && self.env == "msvc"
    }

    fn is_apple(&self) -> bool {
        self.vendor == "apple"
    }

    fn is_windows_gnu(&self) -> bool {
        self.os == "windows" && self.env == "gnu"
    }

    /// ELF systems, where a shared object's undefined symbols are looked up
    /// in one flat namespace of everything the process has loaded, and whose
    /// linkers (GNU ld, gold, lld, mold) take `--exclude-libs`. Solaris'
    /// and illumos' own linker does not, and is left to its defaults.
    fn is_elf(&self) -> bool {
        matches!(
            self.os.as_str(),
            "linux" | "android" | "freebsd" | "netbsd" | "openbsd" | "dragonfly"
        )
    }
}

/// The candidates tried, in order, when no variable names a compiler.
pub fn default_compilers(cfg: &Cfg) -> &'static [&'static str] {
    if cfg.is_msvc() {
        &["cl.exe"]
    } else if cfg.is_windows_gnu() {
        &["g++.exe", "c++.exe", "clang++.exe"]
    } else {
        &["c++", "g++", "clang++"]
    }
}

/// The compiler the environment names for `host`, if any.
pub fn compiler_from_env(
    host: &str,
    env: &dyn Fn(&str) -> Option<String>,
    is_file: &dyn Fn(&str) -> bool,
) -> Option<Tool> {
    let (name, value) = lookup("CXX", host, env)?;
    split_tool(&value, &name, is_file)
}

/// The snippet the compiler preprocesses, with the user's flags, to say what
/// it is. A standard header is included so that its library shows, and so
/// that a compiler without headers for the host fails here, with our message,
/// rather than in the middle of the engine.
pub const PROBE_SOURCE: &str = r#"#include <cstddef>
#if defined(_MSC_VER) && defined(__clang__)
zintel_compiler=clang-cl
#elif defined(_MSC_VER)
zintel_compiler=msvc
#elif defined(__clang__) && defined(__apple_build_version__)
zintel_compiler=apple-clang
#elif defined(__clang__)
zintel_compiler=clang
#elif defined(__GNUC__)
zintel_compiler=gcc
#endif
#if defined(_LIBCPP_VERSION)
zintel_stdlib=libc++
#elif defined(__GLIBCXX__)
zintel_stdlib=libstdc++
#elif defined(_CPPLIB_VER)
zintel_stdlib=msvc
#endif
#if defined(__MINGW32__)
zintel_mingw=1
#endif
#if defined(__x86_64__) || defined(_M_X64)
zintel_arch=x86_64
#elif defined(__aarch64__) || defined(_M_ARM64)
zintel_arch=aarch64
#elif defined(__i386__) || defined(_M_IX86)
zintel_arch=x86
#elif defined(__arm__) || defined(_M_ARM)
zintel_arch=arm
#elif defined(__riscv) && __riscv_xlen == 64
zintel_arch=riscv64
#elif defined(__powerpc64__)
zintel_arch=powerpc64
#elif defined(__s390x__)
zintel_arch=s390x
#endif
"#;

#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub enum Compiler {
    Gcc,
    Clang,
    AppleClang,
    Msvc,
    ClangCl,
}

#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub enum StdLib {
    Libstdcxx,
    Libcxx,
    MsvcStl,
}

/// What the probe found out about the compiler.
#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub struct Identity {
    pub compiler: Compiler,
    pub stdlib: StdLib,
    #[cfg_attr(not(any(test, windows)), allow(dead_code))]
    pub mingw: bool,
    /// Rust's name of the architecture the compiler builds for, when known.
    pub arch: Option<String>,
}

/// Reads the probe's preprocessed output.
pub fn parse_probe(output: &str) -> Result<Identity, String> {
    let mut compiler = None;
    let mut stdlib = None;
    let mut mingw = false;
    let mut arch = None;
    for line in output.lines() {
        let line = line.trim();
        let (key, value) = match line.split_once('=') {
            Some(kv) => kv,
            None => continue,
        };
        match key {
            "zintel_compiler" => {
                compiler = match value {
                    "gcc" => Some(Compiler::Gcc),
                    "clang" => Some(Compiler::Clang),
                    "apple-clang" => Some(Compiler::AppleClang),
                    "msvc" => Some(Compiler::Msvc),
                    "clang-cl" => Some(Compiler::ClangCl),
                    _ => None,
                }
            }
            "zintel_stdlib" => {
                stdlib = match value {
                    "libstdc++" => Some(StdLib::Libstdcxx),
                    "libc++" => Some(StdLib::Libcxx),
                    "msvc" => Some(StdLib::MsvcStl),
                    _ => None,
                }
            }
            "zintel_mingw" => mingw = value == "1",
            "zintel_arch" => arch = Some(value.to_owned()),
            _ => {}
        }
    }
    let compiler = match compiler {
        Some(compiler) => compiler,
        None => {
            return Err(
                "it is none of GCC, Clang, Apple clang, MSVC or clang-cl (no known predefined \
                 macro)"
                    .to_owned(),
            )
        }
    };
    let stdlib = match stdlib {
        Some(stdlib) => stdlib,
        None => {
            return Err(
                "its C++ standard library is none of libstdc++, libc++ or Microsoft's".to_owned(),
            )
        }
    };
    Ok(Identity {
        compiler,
        stdlib,
        mingw,
        arch,
    })
}

/// How a compiler is told to compile one file, and how an archiver to make
/// an archive.
#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub enum Syntax {
    /// `-c SRC -o OBJ`; `ar crs LIB OBJ…`.
    Gnu,
    /// `/c SRC /FoOBJ`; `lib /OUT:LIB OBJ…`.
    #[cfg(any(test, target_env = "msvc"))]
    Msvc,
}

/// The C++ runtime and how it is linked.
#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub enum Runtime {
    /// Static archives, found with `-print-file-name=FILE`, linked as
    /// `static=NAME`, in this order: (NAME, FILE).
    Static(&'static [(&'static str, &'static str)]),
    /// A system library linked dynamically.
    #[cfg(any(test, target_vendor = "apple"))]
    Dylib(String),
    /// The compiler's objects name their runtime themselves (MSVC's
    /// `/DEFAULTLIB` records).
    #[cfg(any(test, target_env = "msvc"))]
    FromObjects,
}

/// Everything the build script needs to compile and link the engine.
#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub struct Plan {
    pub compiler: Tool,
    pub syntax: Syntax,
    /// For every compile: family flags, optimisation, then the user's flags,
    /// then what must hold whatever the user's flags say.
    pub flags: Vec<String>,
    /// The same for a unit compiled at `Effort::Light`.
    pub light_flags: Vec<String>,
    pub object_ext: &'static str,
    pub archiver: Tool,
    pub runtime: Runtime,
    /// Passed to the linker of the proc macro (`cargo:rustc-link-arg`).
    pub link_args: &'static [&'static str],
}

impl Plan {
    /// The file name of the archive linked as `static=NAME`.
    pub fn archive_file(&self, name: &str) -> String {
        match self.syntax {
            Syntax::Gnu => format!("lib{}.a", name),
            #[cfg(any(test, target_env = "msvc"))]
            Syntax::Msvc => format!("{}.lib", name),
        }
    }
}

/// How much optimisation a compile unit gets.
#[cfg_attr(test, derive(Clone, Debug, PartialEq, Eq))]
pub enum Effort {
    /// The host binary, which is not part of the macro's build.
    Full,
    /// The engine, unoptimised (`-O0`): with g++ the whole engine as one
    /// unit compiles for 1.37 G instructions at `-O0` against 1.89 G at
    /// `-Og`, and with clang, whose `-Og` is `-O1`, for 0.65 G against 6.4 G.
    /// An expansion of a 6-variant enum then costs 62 k instructions instead
    /// of 36 k, so `-Og` would repay its compile only after some 20,000
    /// expansions per engine build (engine/STYLE.md). The build is paid on
    /// every cold build, and the expansion is a small part of the user's
    /// compile, so the build wins.
    Light,
}

/// The optimisation flags. The engine is always optimised and built without
/// debug info: cargo hands a proc macro's build script `OPT_LEVEL=0` (and
/// `DEBUG=true` in dev builds) even in release builds, and following it
/// would slow every user's expansions down. `ZINTEL_DEBUG=1` is for work on
/// the engine itself.
///
/// MSVC gets `/O2` for both efforts: its `/O1` optimises for size, which is
/// not the trade measured here.
pub fn optimisation(syntax: &Syntax, debug: bool, effort: &Effort) -> &'static [&'static str] {
    match (syntax, debug, effort) {
        (Syntax::Gnu, false, Effort::Full) => &["-O2"],
        (Syntax::Gnu, false, Effort::Light) => &["-O0"],
        (Syntax::Gnu, true, _) => &["-O0", "-g"],
        #[cfg(any(test, target_env = "msvc"))]
        (Syntax::Msvc, false, _) => &["/O2"],
        #[cfg(any(test, target_env = "msvc"))]
        (Syntax::Msvc, true, _) => &["/Od", "/Z7"],
    }
}

/// The plan for `compiler`, which the probe identified as `id`.
pub fn plan(
    host: &str,
    env: &dyn Fn(&str) -> Option<String>,
    is_file: &dyn Fn(&str) -> bool,
    compiler: Tool,
    id: &Identity,
    cfg: &Cfg,
) -> Result<Plan, String> {
    if let (Some(found), false) = (&id.arch, cfg.arch.is_empty()) {
        if *found != cfg.arch {
            return Err(format!(
                "the C++ compiler {} builds for {}, but a proc macro runs on the host, {}. \
                 Set HOST_CXX (or {}) to a compiler for the host; CXX may stay for the target.",
                named(&compiler),
                found,
                host,
                lookup_names("CXX", host)[1]
            ));
        }
    }

    let msvc_like = matches!(id.compiler, Compiler::Msvc | Compiler::ClangCl);
    if cfg.is_msvc() != msvc_like {
        return Err(if cfg.is_msvc() {
            format!(
                "the host {} links with MSVC, but {} is not cl or clang-cl. Set one of {} \
                 to cl.exe or clang-cl.exe.",
                host,
                named(&compiler),
                cxx_vars(host)
            )
        } else {
            format!(
                "{} is an MSVC-style compiler, but the host {} does not link with MSVC. \
                 Set one of {} to a GCC or Clang for it.",
                named(&compiler),
                host,
                cxx_vars(host)
            )
        });
    }
    #[cfg(any(test, windows))]
    if cfg.is_windows_gnu() && !id.mingw {
        return Err(format!(
            "the host {} is MinGW, but {} does not target MinGW (no __MINGW32__). \
             Set one of {} to a MinGW g++ or clang++.",
            host,
            named(&compiler),
            cxx_vars(host)
        ));
    }

    let (flags_var, user_flags) = match lookup("CXXFLAGS", host, env) {
        Some((name, value)) => (name, words(&value)),
        None => (String::new(), Vec::new()),
    };
    let debug = env(DEBUG_VAR).as_deref() == Some("1");

    #[cfg(any(test, target_env = "msvc"))]
    let syntax = if msvc_like { Syntax::Msvc } else { Syntax::Gnu };
    #[cfg(not(any(test, target_env = "msvc")))]
    let syntax = Syntax::Gnu;
    // The CRT must be the one Rust links, or the link sees two.
    #[cfg(any(test, target_env = "msvc"))]
    let mut crt_static = false;
    #[cfg(any(test, target_env = "msvc"))]
    for feature in &cfg.features {
        crt_static |= feature == "crt-static";
    }
    let (family, no_lto): (&[&str], &str) = match syntax {
        // MinGW's code is position-independent as it is.
        Syntax::Gnu if cfg.is_windows_gnu() => (&["-std=c++17", "-fvisibility=hidden"], "-fno-lto"),
        Syntax::Gnu => (&["-std=c++17", "-fvisibility=hidden", "-fPIC"], "-fno-lto"),
        #[cfg(any(test, target_env = "msvc"))]
        Syntax::Msvc if crt_static => {
            (&["/nologo", "/std:c++17", "/EHsc", "/utf-8", "/MT"], "/GL-")
        }
        #[cfg(any(test, target_env = "msvc"))]
        Syntax::Msvc => (&["/nologo", "/std:c++17", "/EHsc", "/utf-8", "/MD"], "/GL-"),
    };
    let required = after_user_flags(&syntax, cfg, &user_flags, &flags_var, host)?;
    let with_effort = |effort: Effort| {
        let mut flags = owned(family);
        for flag in optimisation(&syntax, debug, &effort) {
            flags.push(String::from(*flag));
        }
        for flag in &user_flags {
            flags.push(flag.clone());
        }
        for flag in &required {
            flags.push(flag.clone());
        }
        // rustc links the proc macro without the C++ compiler's LTO plugin,
        // so LTO objects (from a distribution's CXXFLAGS=-flto, say) would
        // reach the linker as bitcode it cannot read, and the engine would
        // silently be missing from the library. Real objects are the only
        // thing that works.
        flags.push(String::from(no_lto));
        flags
    };
    let light_flags = with_effort(Effort::Light);
    let flags = with_effort(Effort::Full);

    let archiver = match lookup("AR", host, env) {
        Some((name, value)) => split_tool(&value, &name, is_file),
        None => None,
    };
    let archiver = match archiver {
        Some(archiver) => archiver,
        // lib.exe sits beside cl.exe; the build script puts that directory
        // first when it found cl itself.
        #[cfg(any(test, target_env = "msvc"))]
        None if matches!(id.compiler, Compiler::ClangCl) => Tool::named("llvm-lib", "default"),
        #[cfg(any(test, target_env = "msvc"))]
        None if msvc_like => Tool::named("lib.exe", "default"),
        None => Tool::named("ar", "default"),
    };
    let object_ext = match syntax {
        Syntax::Gnu => "o",
        #[cfg(any(test, target_env = "msvc"))]
        Syntax::Msvc => "obj",
    };

    let stdlib_var = lookup("CXXSTDLIB", host, env);
    let runtime = runtime(host, cfg, id, &compiler, stdlib_var.as_ref())?;

    let link_args: &[&str] = if cfg.is_elf() {
        // Undefined symbols are link errors, not a library rustc fails to
        // load; and no symbol of the static archives (the C++ runtime above
        // all) is exported, whatever export list the linker is given.
        &["-Wl,-z,defs", "-Wl,--exclude-libs,ALL"]
    } else {
        &[]
    };

    Ok(Plan {
        compiler,
        syntax,
        flags,
        light_flags,
        object_ext,
        archiver,
        runtime,
        link_args,
    })
}

/// `compiler` as the messages name it. Made only for a message: the plan
/// itself needs neither this nor `cxx_vars`.
fn named(compiler: &Tool) -> String {
    format!("`{}` (from {})", compiler.describe(), compiler.origin)
}

/// The variables that choose the compiler for `host`, for a message.
fn cxx_vars(host: &str) -> String {
    join(&lookup_names("CXX", host), ", ")
}

/// The flags that put back, after the user's `flags` (from `var`), what the
/// engine cannot be built without; or why the user's flags cannot work.
/// Only a setting that cannot work is overridden, and only when the user's
/// last word on it is that setting: a newer standard, or exceptions or PIC
/// turned off and on again, are left as they are.
#[cfg_attr(not(any(test, target_env = "msvc")), allow(unused_variables))]
pub fn after_user_flags(
    syntax: &Syntax,
    cfg: &Cfg,
    flags: &[String],
    var: &str,
    host: &str,
) -> Result<Vec<String>, String> {
    let mut out = Vec::new();
    match syntax {
        Syntax::Gnu => {
            // The engine is C++17; an older standard fails in its headers.
            let mut standard = None;
            // Its boundary catches every exception before the C ABI.
            let mut exceptions = true;
            // It is linked into the proc macro, a shared library; the last
            // of these decides whether the code is position-independent.
            let mut pic = None;
            // A sanitizer's runtime would have to be loaded into rustc
            // before the proc macro, and rustc links none: the link fails
            // on its every symbol.
            let mut sanitized = false;
            for flag in flags {
                let flag = flag.as_str();
                if let Some(value) = flag.strip_prefix("-std=").or(flag.strip_prefix("--std=")) {
                    standard = Some(value);
                } else if flag == "-fexceptions" || flag == "-fno-exceptions" {
                    exceptions = flag == "-fexceptions";
                } else if matches!(
                    flag,
                    "-fpic"
                        | "-fPIC"
                        | "-fpie"
                        | "-fPIE"
                        | "-fno-pic"
                        | "-fno-PIC"
                        | "-fno-pie"
                        | "-fno-PIE"
                ) {
                    pic = Some(flag == "-fpic" || flag == "-fPIC");
                } else if flag.starts_with("-fsanitize=") {
                    sanitized = true;
                } else if flag == "-fno-sanitize=all" {
                    sanitized = false;
                }
            }
            if let Some(value) = standard {
                let (dialect, year) = match value.strip_prefix("gnu++") {
                    Some(year) => ("-std=gnu++17", year),
                    None => ("-std=c++17", value.strip_prefix("c++").unwrap_or("")),
                };
                if matches!(year, "98" | "03" | "0x" | "11" | "1y" | "14") {
                    out.push(dialect.to_owned());
                }
            }
            if !exceptions {
                out.push("-fexceptions".to_owned());
            }
            // MinGW's code is position-independent as it is.
            if pic == Some(false) && !cfg.is_windows_gnu() {
                out.push("-fPIC".to_owned());
            }
            if sanitized {
                out.push("-fno-sanitize=all".to_owned());
            }
        }
        #[cfg(any(test, target_env = "msvc"))]
        Syntax::Msvc => {
            // cl takes `/opt` and `-opt` alike. `/EH` letters add up from
            // ours, `/EHsc`; each may be turned off by a `-` after it.
            let mut standard = None;
            let mut sync = true;
            let mut asynchronous = false;
            for flag in flags {
                let option = match flag.strip_prefix('/').or(flag.strip_prefix('-')) {
                    Some(option) => option,
                    None => continue,
                };
                if let Some(value) = option.strip_prefix("std:") {
                    standard = Some(value);
                } else if let Some(letters) = option.strip_prefix("EH") {
                    let letters = letters.as_bytes();
                    let mut i = 0;
                    while i < letters.len() {
                        let on = letters.get(i + 1) != Some(&b'-');
                        match letters[i] {
                            b's' => sync = on,
                            b'a' => asynchronous = on,
                            _ => {}
                        }
                        i += 1;
                    }
                } else if option.starts_with("fsanitize=") {
                    // cl has no switch that turns a sanitizer off again.
                    // Plain CXXFLAGS may be meant for the target: HOST_
                    // CXXFLAGS, which wins, can build the macro without it.
                    let remedy = if var == "CXXFLAGS" {
                        format!(
                            "Set {} to the flags without it: the proc macro is built with \
                             those, and CXXFLAGS may stay for the target.",
                            lookup_names("CXXFLAGS", host)[2]
                        )
                    } else {
                        format!("Remove it from {}.", var)
                    };
                    return Err(format!(
                        "{}={:?} has {}, but a sanitizer cannot work in a proc macro: its \
                         runtime would have to be loaded into rustc. {}",
                        var,
                        join(flags, " "),
                        flag,
                        remedy
                    ));
                }
            }
            if standard == Some("c++14") {
                out.push("/std:c++17".to_owned());
            }
            if !sync && !asynchronous {
                out.push("/EHsc".to_owned());
            }
        }
    }
    Ok(out)
}

fn runtime(
    host: &str,
    cfg: &Cfg,
    id: &Identity,
    compiler: &Tool,
    stdlib_var: Option<&(String, String)>,
) -> Result<Runtime, String> {
    #[cfg(any(test, target_env = "msvc"))]
    if cfg.is_msvc() {
        if let Some((name, value)) = stdlib_var {
            if !value.trim().is_empty() {
                return Err(format!(
                    "{}={} is not used with MSVC, whose runtime follows /MD or /MT; unset it.",
                    name, value
                ));
            }
        }
        return Ok(Runtime::FromObjects);
    }

    let uses = match id.stdlib {
        StdLib::Libstdcxx => "stdc++",
        StdLib::Libcxx => "c++",
        StdLib::MsvcStl => {
            return Err(format!(
                "{} compiles against Microsoft's C++ library, which only links with MSVC.",
                named(compiler)
            ))
        }
    };
    if let Some((name, value)) = stdlib_var {
        let value = value.trim();
        let allowed: &[&str] = if cfg.is_apple() {
            &["c++"]
        } else {
            &["stdc++", "c++"]
        };
        let mut known = false;
        for name in allowed {
            known |= *name == value;
        }
        if !known {
            return Err(format!(
                "{}={:?} names a C++ runtime that zintel cannot link {} on {}. \
                 Allowed: {}; or unset it, and the runtime follows the compiler.",
                name,
                value,
                if cfg.is_apple() {
                    "as the system's"
                } else {
                    "statically and privately"
                },
                host,
                join(&owned(allowed), ", ")
            ));
        }
        if value != uses {
            let hint = if value == "c++" {
                "add -stdlib=libc++ to CXXFLAGS (clang)"
            } else {
                "add -stdlib=libstdc++ to CXXFLAGS, or drop -stdlib=libc++"
            };
            return Err(format!(
                "{}={} but {} compiles against lib{}; {}, or unset {}.",
                name,
                value,
                named(compiler),
                uses,
                hint,
                name
            ));
        }
    }

    #[cfg(any(test, target_vendor = "apple"))]
    if cfg.is_apple() {
        // Mach-O binds every undefined symbol to the library it was linked
        // against (two-level namespaces), so the system libc++ cannot be
        // mixed up with the copy of LLVM's runtime inside rustc; the static
        // and private rule is for ELF's single namespace. Apple ships no
        // static libc++ anyway.
        return match id.stdlib {
            StdLib::Libcxx => Ok(Runtime::Dylib("c++".to_owned())),
            _ => Err(format!(
                "{} uses libstdc++ on {}; use Apple's clang (libc++).",
                named(compiler),
                host
            )),
        };
    }

    Ok(Runtime::Static(match id.stdlib {
        StdLib::Libstdcxx => &[("stdc++", "libstdc++.a")],
        StdLib::Libcxx if cfg.os == "freebsd" => &[("c++", "libc++.a"), ("cxxrt", "libcxxrt.a")],
        StdLib::Libcxx => &[("c++", "libc++.a"), ("c++abi", "libc++abi.a")],
        StdLib::MsvcStl => unreachable!("refused above"),
    }))
}

/// The hint for a static runtime archive that the compiler cannot find.
pub fn missing_runtime_hint(file: &str) -> &'static str {
    match file {
        "libstdc++.a" => "install the static libstdc++ (Debian: `apt-get install libstdc++-12-dev`, or the version your g++ uses)",
        "libc++.a" => "install the static libc++ (Debian: `apt-get install libc++-dev`)",
        "libc++abi.a" => "install the static libc++abi (Debian: `apt-get install libc++abi-dev`)",
        "libcxxrt.a" => "install libcxxrt's static archive (part of FreeBSD's base system)",
        _ => "install the static C++ runtime",
    }
}

/// `vswhere -property installationPath` printed one path per line; the first
/// is the newest when asked with `-latest`.
#[cfg(any(test, target_env = "msvc"))]
pub fn parse_vswhere(output: &str) -> Option<String> {
    for line in output.lines() {
        let line = line.trim();
        if !line.is_empty() {
            return Some(line.to_owned());
        }
    }
    None
}

/// The `NAME=VALUE` lines of `set` after a `vcvarsall.bat` run, for the
/// variables the MSVC tools need.
#[cfg(any(test, target_env = "msvc"))]
pub fn parse_vcvars(output: &str) -> Vec<(String, String)> {
    let mut found = Vec::new();
    for line in output.lines() {
        if let Some((name, value)) = line.split_once('=') {
            let name = name.to_ascii_uppercase();
            if matches!(name.as_str(), "PATH" | "INCLUDE" | "LIB" | "LIBPATH") {
                found.push((name, value.trim_end().to_owned()));
            }
        }
    }
    found
}

/// vcvarsall's argument for building on and for `arch`.
#[cfg(any(test, target_env = "msvc"))]
pub fn vcvars_arch(arch: &str) -> Option<&'static str> {
    match arch {
        "x86_64" => Some("x64"),
        "x86" => Some("x86"),
        "aarch64" => Some("arm64"),
        _ => None,
    }
}

/// What to tell a Windows user whose cl.exe could not be found.
#[cfg(any(test, target_env = "msvc"))]
pub const MSVC_HINT: &str = "Install Visual Studio or its Build Tools with the \"Desktop development with C++\" \
     workload, or build from a Developer Command Prompt (vcvarsall.bat), or set CXX to cl.exe's path.";
