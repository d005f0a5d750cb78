//! The build script's choice of compiler, flags, archive and runtime, per
//! compiler family and environment, for setups this machine cannot run
//! (MSVC, Apple, MinGW, BSDs) as well as for the ones it can.

#[allow(dead_code)]
#[path = "../toolchain/plan.rs"]
mod plan;

use plan::{Cfg, Compiler, Identity, Runtime, StdLib, Syntax, Tool};
use std::collections::HashMap;

const LINUX: &str = "x86_64-unknown-linux-gnu";
const MAC: &str = "aarch64-apple-darwin";
const MSVC: &str = "x86_64-pc-windows-msvc";
const MINGW: &str = "x86_64-pc-windows-gnu";
const FREEBSD: &str = "x86_64-unknown-freebsd";

fn cfg(host: &str) -> Cfg {
    let (os, env, vendor) = match host {
        LINUX => ("linux", "gnu", "unknown"),
        MAC => ("macos", "", "apple"),
        MSVC => ("windows", "msvc", "pc"),
        MINGW => ("windows", "gnu", "pc"),
        FREEBSD => ("freebsd", "", "unknown"),
        _ => panic!("no cfg for {}", host),
    };
    Cfg {
        os: os.into(),
        env: env.into(),
        vendor: vendor.into(),
        arch: host.split('-').next().unwrap().into(),
        features: Vec::new(),
    }
}

fn id(compiler: Compiler, stdlib: StdLib, arch: &str) -> Identity {
    Identity {
        compiler,
        stdlib,
        mingw: false,
        arch: Some(arch.into()),
    }
}

fn gcc() -> Identity {
    id(Compiler::Gcc, StdLib::Libstdcxx, "x86_64")
}

/// Chooses the compiler from `vars` as the build script does and plans for
/// it, with `is_file` true only for `files`.
fn plan_for(
    host: &str,
    vars: &[(&str, &str)],
    files: &[&str],
    identity: &Identity,
    cfg: &Cfg,
) -> Result<plan::Plan, String> {
    let vars: HashMap<String, String> = vars
        .iter()
        .map(|(k, v)| (k.to_string(), v.to_string()))
        .collect();
    let env = |name: &str| vars.get(name).cloned();
    let is_file = |path: &str| files.contains(&path);
    let compiler = plan::compiler_from_env(host, &env, &is_file)
        .unwrap_or_else(|| Tool::named(plan::default_compilers(cfg)[0], "default"));
    plan::plan(host, &env, &is_file, compiler, identity, cfg)
}

fn words(list: &[&str]) -> Vec<String> {
    list.iter().map(|s| s.to_string()).collect()
}

fn statics(list: &'static [(&'static str, &'static str)]) -> Runtime {
    Runtime::Static(list)
}

#[test]
fn families() {
    let elf_links: &[&str] = &["-Wl,-z,defs", "-Wl,--exclude-libs,ALL"];
    let gnu_flags = words(&[
        "-std=c++17",
        "-fvisibility=hidden",
        "-fPIC",
        "-O2",
        "-fno-lto",
    ]);
    let libcxx = id(Compiler::Clang, StdLib::Libcxx, "x86_64");
    let mut crt_static = cfg(MSVC);
    crt_static.features.push("crt-static".into());
    let mingw = Identity {
        mingw: true,
        ..gcc()
    };
    let cl = id(Compiler::Msvc, StdLib::MsvcStl, "x86_64");
    let clang_cl = id(Compiler::ClangCl, StdLib::MsvcStl, "x86_64");

    struct Case {
        what: &'static str,
        host: &'static str,
        cfg: Cfg,
        id: Identity,
        program: &'static str,
        flags: Vec<String>,
        archive: (&'static str, &'static str),
        runtime: Runtime,
        link_args: &'static [&'static str],
    }
    let cases = vec![
        Case {
            what: "GCC on Linux",
            host: LINUX,
            cfg: cfg(LINUX),
            id: gcc(),
            program: "c++",
            flags: gnu_flags.clone(),
            archive: ("ar", "libzintel_engine.a"),
            runtime: statics(&[("stdc++", "libstdc++.a")]),
            link_args: elf_links,
        },
        Case {
            what: "Clang with libstdc++ on Linux",
            host: LINUX,
            cfg: cfg(LINUX),
            id: id(Compiler::Clang, StdLib::Libstdcxx, "x86_64"),
            program: "c++",
            flags: gnu_flags.clone(),
            archive: ("ar", "libzintel_engine.a"),
            runtime: statics(&[("stdc++", "libstdc++.a")]),
            link_args: elf_links,
        },
        Case {
            what: "Clang with libc++ on Linux: its ABI library too",
            host: LINUX,
            cfg: cfg(LINUX),
            id: libcxx.clone(),
            program: "c++",
            flags: gnu_flags.clone(),
            archive: ("ar", "libzintel_engine.a"),
            runtime: statics(&[("c++", "libc++.a"), ("c++abi", "libc++abi.a")]),
            link_args: elf_links,
        },
        Case {
            what: "FreeBSD's libc++ sits on libcxxrt",
            host: FREEBSD,
            cfg: cfg(FREEBSD),
            id: libcxx.clone(),
            program: "c++",
            flags: gnu_flags.clone(),
            archive: ("ar", "libzintel_engine.a"),
            runtime: statics(&[("c++", "libc++.a"), ("cxxrt", "libcxxrt.a")]),
            link_args: elf_links,
        },
        Case {
            what: "Apple clang: the system libc++, dynamically, no ELF link flags",
            host: MAC,
            cfg: cfg(MAC),
            id: id(Compiler::AppleClang, StdLib::Libcxx, "aarch64"),
            program: "c++",
            flags: gnu_flags.clone(),
            archive: ("ar", "libzintel_engine.a"),
            runtime: Runtime::Dylib("c++".into()),
            link_args: &[],
        },
        Case {
            what: "MinGW: GCC's flags without -fPIC, static libstdc++",
            host: MINGW,
            cfg: cfg(MINGW),
            id: mingw,
            program: "g++.exe",
            flags: words(&["-std=c++17", "-fvisibility=hidden", "-O2", "-fno-lto"]),
            archive: ("ar", "libzintel_engine.a"),
            runtime: statics(&[("stdc++", "libstdc++.a")]),
            link_args: &[],
        },
        Case {
            what: "MSVC: /MD like Rust's default CRT",
            host: MSVC,
            cfg: cfg(MSVC),
            id: cl.clone(),
            program: "cl.exe",
            flags: words(&[
                "/nologo",
                "/std:c++17",
                "/EHsc",
                "/utf-8",
                "/MD",
                "/O2",
                "/GL-",
            ]),
            archive: ("lib.exe", "zintel_engine.lib"),
            runtime: Runtime::FromObjects,
            link_args: &[],
        },
        Case {
            what: "MSVC under crt-static: /MT",
            host: MSVC,
            cfg: crt_static,
            id: cl,
            program: "cl.exe",
            flags: words(&[
                "/nologo",
                "/std:c++17",
                "/EHsc",
                "/utf-8",
                "/MT",
                "/O2",
                "/GL-",
            ]),
            archive: ("lib.exe", "zintel_engine.lib"),
            runtime: Runtime::FromObjects,
            link_args: &[],
        },
        Case {
            what: "clang-cl archives with llvm-lib",
            host: MSVC,
            cfg: cfg(MSVC),
            id: clang_cl,
            program: "cl.exe",
            flags: words(&[
                "/nologo",
                "/std:c++17",
                "/EHsc",
                "/utf-8",
                "/MD",
                "/O2",
                "/GL-",
            ]),
            archive: ("llvm-lib", "zintel_engine.lib"),
            runtime: Runtime::FromObjects,
            link_args: &[],
        },
    ];
    for case in cases {
        let plan = plan_for(case.host, &[], &[], &case.id, &case.cfg)
            .unwrap_or_else(|e| panic!("{}: {}", case.what, e));
        assert_eq!(plan.compiler.program, case.program, "{}", case.what);
        assert_eq!(plan.flags, case.flags, "{}", case.what);
        assert_eq!(
            (
                plan.archiver.program.as_str(),
                plan.archive_file("zintel_engine").as_str()
            ),
            case.archive,
            "{}",
            case.what
        );
        assert_eq!(plan.runtime, case.runtime, "{}", case.what);
        assert_eq!(plan.link_args, case.link_args, "{}", case.what);
        let msvc = case.archive.1.ends_with(".lib");
        assert_eq!(plan.syntax == Syntax::Msvc, msvc, "{}", case.what);
        assert_eq!(
            plan.object_ext,
            if msvc { "obj" } else { "o" },
            "{}",
            case.what
        );
    }
}

#[test]
fn lookup_order_for_the_host() {
    let host = LINUX;
    let all = [
        ("CXX_x86_64-unknown-linux-gnu", "dashed"),
        ("CXX_x86_64_unknown_linux_gnu", "underscored"),
        ("HOST_CXX", "host"),
        ("CXX", "plain"),
    ];
    // Dropping the variables one by one from the front, the next one wins.
    for first in 0..all.len() {
        let vars: Vec<(&str, &str)> = all[first..].to_vec();
        let plan = plan_for(host, &vars, &[], &gcc(), &cfg(host)).unwrap();
        assert_eq!(plan.compiler.program, all[first].1);
        assert_eq!(plan.compiler.origin, all[first].0);
    }
    // Another target's variable is not the host's.
    let plan = plan_for(
        host,
        &[("CXX_aarch64-unknown-linux-gnu", "aarch64-linux-gnu-g++")],
        &[],
        &gcc(),
        &cfg(host),
    )
    .unwrap();
    assert_eq!(plan.compiler.program, "c++");
}

#[test]
fn cross_setup_keeps_the_target_tools_away() {
    let vars = [
        ("CXX", "aarch64-linux-gnu-g++"),
        ("CXXFLAGS", "-mcpu=cortex-a53"),
        ("AR", "aarch64-linux-gnu-ar"),
        ("HOST_CXX", "g++"),
        ("HOST_CXXFLAGS", "-O3 -march=native"),
        ("HOST_AR", "gcc-ar"),
    ];
    let plan = plan_for(LINUX, &vars, &[], &gcc(), &cfg(LINUX)).unwrap();
    assert_eq!(plan.compiler.program, "g++");
    assert_eq!(plan.archiver.program, "gcc-ar");
    assert_eq!(
        plan.flags,
        words(&[
            "-std=c++17",
            "-fvisibility=hidden",
            "-fPIC",
            "-O2",
            "-O3",
            "-march=native",
            "-fno-lto"
        ])
    );

    // With only the target's compiler set, the probe shows its architecture
    // and the build stops, naming the variable to set.
    let aarch64 = id(Compiler::Gcc, StdLib::Libstdcxx, "aarch64");
    let err = plan_for(LINUX, &vars[..3], &[], &aarch64, &cfg(LINUX)).unwrap_err();
    assert!(err.contains("builds for aarch64"), "{}", err);
    assert!(err.contains("HOST_CXX"), "{}", err);
}

#[test]
fn tool_values() {
    let spaced = "/opt/my tools/bin/g++";
    // (value, the files that exist, the program and arguments it names)
    type Case<'a> = (&'a str, &'a [&'a str], Option<(&'a str, &'a [&'a str])>);
    let cases: &[Case] = &[
        ("g++", &[], Some(("g++", &[]))),
        (" g++ ", &[], Some(("g++", &[]))),
        ("ccache g++ -m64", &[], Some(("ccache", &["g++", "-m64"]))),
        (spaced, &[spaced], Some((spaced, &[]))),
        // Not a file: split like any other value.
        (spaced, &[], Some(("/opt/my", &["tools/bin/g++"]))),
        ("", &[], None),
        ("   ", &[], None),
    ];
    for (value, files, expected) in cases {
        let got = plan::split_tool(value, "CXX", &|p| files.contains(&p));
        let expected = expected.map(|(program, args)| Tool {
            program: program.to_string(),
            args: words(args),
            origin: "CXX".into(),
        });
        assert_eq!(got, expected, "{:?}", value);
    }
}

#[test]
fn optimisation_is_ours() {
    // cargo's OPT_LEVEL and DEBUG do not reach the engine.
    let plan = plan_for(
        LINUX,
        &[("OPT_LEVEL", "0"), ("DEBUG", "true")],
        &[],
        &gcc(),
        &cfg(LINUX),
    )
    .unwrap();
    assert!(plan.flags.contains(&"-O2".to_string()));
    assert!(!plan.flags.iter().any(|f| f.starts_with("-g")));

    let cl = id(Compiler::Msvc, StdLib::MsvcStl, "x86_64");
    // (host, compiler, target, flags with ZINTEL_DEBUG=1, flags without)
    type Case<'a> = (&'a str, &'a Identity, &'a Cfg, &'a [&'a str], &'a [&'a str]);
    let cases: &[Case] = &[
        (LINUX, &gcc(), &cfg(LINUX), &["-O0", "-g"], &["-O2"]),
        (MSVC, &cl, &cfg(MSVC), &["/Od", "/Z7"], &["/O2"]),
    ];
    for (host, identity, cfg, debug, release) in cases {
        let plan = plan_for(host, &[("ZINTEL_DEBUG", "1")], &[], identity, cfg).unwrap();
        for flag in debug.iter() {
            assert!(
                plan.flags.contains(&flag.to_string()),
                "{} {:?}",
                host,
                plan.flags
            );
        }
        for flag in release.iter() {
            assert!(
                !plan.flags.contains(&flag.to_string()),
                "{} {:?}",
                host,
                plan.flags
            );
        }
    }
}

#[test]
fn lto_is_turned_off_after_the_users_flags() {
    let plan = plan_for(
        LINUX,
        &[("CXXFLAGS", "-flto=auto -ffat-lto-objects")],
        &[],
        &gcc(),
        &cfg(LINUX),
    )
    .unwrap();
    let lto = plan.flags.iter().position(|f| f == "-flto=auto").unwrap();
    let off = plan.flags.iter().position(|f| f == "-fno-lto").unwrap();
    assert!(off > lto && off == plan.flags.len() - 1, "{:?}", plan.flags);
}

/// What the engine needs and a user's CXXFLAGS took away comes back after
/// them (before the LTO switch, which is last); what still works is left
/// alone, and what cannot be undone stops the build with a message that
/// names the flag.
#[test]
fn users_flags_that_cannot_work_are_put_right_after_them() {
    let clang = id(Compiler::Clang, StdLib::Libstdcxx, "x86_64");
    let mingw = Identity {
        mingw: true,
        ..gcc()
    };
    let cl = id(Compiler::Msvc, StdLib::MsvcStl, "x86_64");
    let clang_cl = id(Compiler::ClangCl, StdLib::MsvcStl, "x86_64");
    // (host, compiler, CXXFLAGS, what follows them)
    type Case<'a> = (&'a str, &'a Identity, &'a str, &'a [&'a str]);
    let cases: &[Case] = &[
        (LINUX, &gcc(), "-O3 -DX -Wall", &["-fno-lto"]),
        // The standard: older ones are raised to C++17, in the user's
        // dialect; newer ones stay, and the last -std= counts.
        (LINUX, &gcc(), "-std=c++14", &["-std=c++17", "-fno-lto"]),
        (LINUX, &gcc(), "-std=c++98", &["-std=c++17", "-fno-lto"]),
        (LINUX, &clang, "-std=c++1y", &["-std=c++17", "-fno-lto"]),
        (LINUX, &gcc(), "--std=c++11", &["-std=c++17", "-fno-lto"]),
        (LINUX, &gcc(), "-std=gnu++14", &["-std=gnu++17", "-fno-lto"]),
        (LINUX, &gcc(), "-std=c++20", &["-fno-lto"]),
        (LINUX, &clang, "-std=gnu++2b", &["-fno-lto"]),
        (LINUX, &gcc(), "-std=c++1z", &["-fno-lto"]),
        (LINUX, &gcc(), "-std=c++14 -std=c++20", &["-fno-lto"]),
        (
            LINUX,
            &gcc(),
            "-std=c++20 -std=c++14",
            &["-std=c++17", "-fno-lto"],
        ),
        // Exceptions: the boundary catches them.
        (
            LINUX,
            &gcc(),
            "-fno-exceptions",
            &["-fexceptions", "-fno-lto"],
        ),
        (LINUX, &gcc(), "-fno-exceptions -fexceptions", &["-fno-lto"]),
        // Position-independent code, for a shared library; the last of
        // the -fpic family decides.
        (LINUX, &gcc(), "-fno-PIC", &["-fPIC", "-fno-lto"]),
        (LINUX, &clang, "-fno-pic", &["-fPIC", "-fno-lto"]),
        (LINUX, &gcc(), "-fno-pie", &["-fPIC", "-fno-lto"]),
        (LINUX, &gcc(), "-fPIE", &["-fPIC", "-fno-lto"]),
        (LINUX, &gcc(), "-fpic", &["-fno-lto"]),
        (LINUX, &gcc(), "-fno-PIC -fPIC", &["-fno-lto"]),
        (FREEBSD, &clang, "-fno-PIC", &["-fPIC", "-fno-lto"]),
        (MINGW, &mingw, "-fno-PIC", &["-fno-lto"]),
        // Sanitizers, whose runtime the proc macro cannot have.
        (
            LINUX,
            &gcc(),
            "-fsanitize=address",
            &["-fno-sanitize=all", "-fno-lto"],
        ),
        (
            LINUX,
            &clang,
            "-fsanitize=address,undefined -fno-sanitize-recover=all",
            &["-fno-sanitize=all", "-fno-lto"],
        ),
        (
            LINUX,
            &clang,
            "-fsanitize=address -fno-sanitize=all",
            &["-fno-lto"],
        ),
        (
            LINUX,
            &gcc(),
            "-std=c++14 -fno-exceptions -fno-PIC -fsanitize=address -flto",
            &[
                "-std=c++17",
                "-fexceptions",
                "-fPIC",
                "-fno-sanitize=all",
                "-fno-lto",
            ],
        ),
        // MSVC's spellings, with / or -.
        (MSVC, &cl, "/W4", &["/GL-"]),
        (MSVC, &cl, "/std:c++14", &["/std:c++17", "/GL-"]),
        (MSVC, &clang_cl, "-std:c++14", &["/std:c++17", "/GL-"]),
        (MSVC, &cl, "/std:c++20", &["/GL-"]),
        (MSVC, &cl, "/std:c++latest", &["/GL-"]),
        (MSVC, &cl, "/EHs-c-", &["/EHsc", "/GL-"]),
        (MSVC, &cl, "-EHs-", &["/EHsc", "/GL-"]),
        (MSVC, &cl, "/EHs-c- /EHsc", &["/GL-"]),
        (MSVC, &cl, "/EHa", &["/GL-"]),
        (MSVC, &cl, "/EHa-", &["/GL-"]),
        (MSVC, &cl, "/EHa /EHs-", &["/GL-"]),
    ];
    for (host, identity, flags, after) in cases {
        let plan = plan_for(host, &[("CXXFLAGS", flags)], &[], identity, &cfg(host))
            .unwrap_or_else(|e| panic!("{} {:?}: {}", host, flags, e));
        let mut tail: Vec<String> = flags.split_whitespace().map(String::from).collect();
        tail.extend(words(after));
        for list in [&plan.flags, &plan.light_flags] {
            assert!(list.ends_with(&tail), "{} {:?}: {:?}", host, flags, list);
        }
    }

    // cl cannot turn a sanitizer off again: the build stops, naming it
    // and what to set instead.
    for (identity, var, flags, flag, remedy) in [
        (
            &cl,
            "CXXFLAGS",
            "/O2 /fsanitize=address",
            "/fsanitize=address",
            "Set HOST_CXXFLAGS to the flags without it",
        ),
        (
            &clang_cl,
            "CXXFLAGS",
            "-fsanitize=address",
            "-fsanitize=address",
            "Set HOST_CXXFLAGS",
        ),
        (
            &cl,
            "HOST_CXXFLAGS",
            "/fsanitize=address",
            "/fsanitize=address",
            "Remove it from HOST_CXXFLAGS.",
        ),
    ] {
        let err = plan_for(MSVC, &[(var, flags)], &[], identity, &cfg(MSVC))
            .err()
            .unwrap_or_else(|| panic!("{:?}: accepted", flags));
        assert!(
            err.contains(&format!(
                "{}={:?} has {}, but a sanitizer cannot work in a proc macro",
                var, flags, flag
            )) && err.contains(remedy),
            "{}",
            err
        );
    }
}

#[test]
fn light_units_differ_only_in_optimisation() {
    let cl = id(Compiler::Msvc, StdLib::MsvcStl, "x86_64");
    let user = ("CXXFLAGS", "-O3 -DX");
    // (host, environment, compiler, target, full level, light level)
    type Case<'a> = (
        &'a str,
        &'a [(&'a str, &'a str)],
        &'a Identity,
        &'a Cfg,
        &'a [&'a str],
        &'a [&'a str],
    );
    let cases: &[Case] = &[
        (LINUX, &[user], &gcc(), &cfg(LINUX), &["-O2"], &["-O0"]),
        (
            LINUX,
            &[user, ("ZINTEL_DEBUG", "1")],
            &gcc(),
            &cfg(LINUX),
            &["-O0", "-g"],
            &["-O0", "-g"],
        ),
        (MSVC, &[], &cl, &cfg(MSVC), &["/O2"], &["/O2"]),
    ];
    for (host, vars, identity, cfg, full, light) in cases {
        let plan = plan_for(host, vars, &[], identity, cfg).unwrap();
        let expected: Vec<String> = {
            let at = plan
                .flags
                .windows(full.len())
                .position(|w| w == words(full).as_slice())
                .unwrap_or_else(|| panic!("{} {:?}", host, plan.flags));
            let mut flags = plan.flags.clone();
            flags.splice(at..at + full.len(), words(light));
            flags
        };
        assert_eq!(plan.light_flags, expected, "{} {:?}", host, vars);
        // The user's own level comes later and wins in both.
        if vars.contains(&user) {
            let last = |flags: &[String]| flags.iter().rposition(|f| f.starts_with("-O")).unwrap();
            assert_eq!(plan.light_flags[last(&plan.light_flags)], "-O3");
            assert_eq!(plan.flags[last(&plan.flags)], "-O3");
        }
    }
}

#[test]
fn setups_that_cannot_work_stop_with_a_message() {
    let libcxx = id(Compiler::Clang, StdLib::Libcxx, "x86_64");
    let cl = id(Compiler::Msvc, StdLib::MsvcStl, "x86_64");
    let apple_gcc = id(Compiler::Gcc, StdLib::Libstdcxx, "aarch64");
    let apple = id(Compiler::AppleClang, StdLib::Libcxx, "aarch64");
    // (host, environment, compiler, what the message must say)
    type Case<'a> = (&'a str, &'a [(&'a str, &'a str)], &'a Identity, &'a str);
    let cases: &[Case] = &[
        (LINUX, &[("CXXSTDLIB", "c++")], &gcc(), "add -stdlib=libc++"),
        (
            LINUX,
            &[("CXXSTDLIB", "stdc++")],
            &libcxx,
            "drop -stdlib=libc++",
        ),
        (
            LINUX,
            &[("CXXSTDLIB", "c++_shared")],
            &gcc(),
            "statically and privately",
        ),
        (
            LINUX,
            &[("CXXSTDLIB", "")],
            &gcc(),
            "statically and privately",
        ),
        (
            LINUX,
            &[("HOST_CXXSTDLIB", "stdc++"), ("CXXSTDLIB", "c++")],
            &libcxx,
            "HOST_CXXSTDLIB=stdc++",
        ),
        (MAC, &[("CXXSTDLIB", "stdc++")], &apple, "as the system's"),
        (MAC, &[], &apple_gcc, "use Apple's clang"),
        (LINUX, &[], &cl, "MSVC-style compiler"),
        (MSVC, &[], &gcc(), "is not cl or clang-cl"),
        (MSVC, &[("CXXSTDLIB", "msvcprt")], &cl, "not used with MSVC"),
        (MINGW, &[], &gcc(), "does not target MinGW"),
    ];
    for (host, vars, identity, message) in cases {
        let err = plan_for(host, vars, &[], identity, &cfg(host))
            .err()
            .unwrap_or_else(|| panic!("{} {:?}: accepted", host, vars));
        assert!(err.contains(message), "{} {:?}: {}", host, vars, err);
    }
    // A CXXSTDLIB that agrees with the compiler is fine.
    let plan = plan_for(LINUX, &[("CXXSTDLIB", "c++")], &[], &libcxx, &cfg(LINUX)).unwrap();
    assert_eq!(
        plan.runtime,
        statics(&[("c++", "libc++.a"), ("c++abi", "libc++abi.a")])
    );
}

#[test]
fn probe_output() {
    // What `g++ -E` makes of the probe: line markers, blank lines, the
    // header's declarations, then our lines.
    let gcc_output = "# 1 \"probe.cpp\"\n# 1 \"<built-in>\"\nnamespace std { typedef long unsigned int size_t; }\n\
                      \nzintel_compiler=gcc\n\nzintel_stdlib=libstdc++\n\n\nzintel_arch=x86_64\n";
    let mingw_output =
        "zintel_compiler=gcc\nzintel_stdlib=libstdc++\nzintel_mingw=1\nzintel_arch=x86_64\n";
    let cl_output = "#line 1 \"C:\\\\a=b\\\\probe.cpp\"\nzintel_compiler=msvc\r\nzintel_stdlib=msvc\r\nzintel_arch=x86_64\r\n";
    let cases: &[(&str, Result<Identity, &str>)] = &[
        (gcc_output, Ok(gcc())),
        (
            mingw_output,
            Ok(Identity {
                mingw: true,
                ..gcc()
            }),
        ),
        (cl_output, Ok(id(Compiler::Msvc, StdLib::MsvcStl, "x86_64"))),
        (
            "zintel_compiler=clang\nzintel_stdlib=libc++\n",
            Ok(Identity {
                arch: None,
                ..id(Compiler::Clang, StdLib::Libcxx, "")
            }),
        ),
        ("zintel_stdlib=libstdc++\n", Err("none of GCC")),
        ("zintel_compiler=gcc\n", Err("C++ standard library")),
    ];
    for (output, expected) in cases {
        match (plan::parse_probe(output), expected) {
            (Ok(got), Ok(want)) => assert_eq!(&got, want, "{:?}", output),
            (Err(got), Err(want)) => assert!(got.contains(want), "{:?}: {}", output, got),
            (got, want) => panic!("{:?}: got {:?}, want {:?}", output, got, want),
        }
    }
}

#[test]
fn visual_studio_discovery_output() {
    assert_eq!(
        plan::parse_vswhere("\r\nC:\\Program Files\\Microsoft Visual Studio\\2022\\Community\r\n"),
        Some("C:\\Program Files\\Microsoft Visual Studio\\2022\\Community".to_string())
    );
    assert_eq!(plan::parse_vswhere("\n"), None);
    let set = "ALLUSERSPROFILE=C:\\ProgramData\r\nINCLUDE=C:\\VC\\include;C:\\Kits\\ucrt\r\n\
               Lib=C:\\VC\\lib\\x64\r\nPath=C:\\VC\\bin\\Hostx64\\x64;C:\\Windows\r\nPATHEXT=.COM;.EXE\r\n";
    assert_eq!(
        plan::parse_vcvars(set),
        vec![
            (
                "INCLUDE".to_string(),
                "C:\\VC\\include;C:\\Kits\\ucrt".to_string()
            ),
            ("LIB".to_string(), "C:\\VC\\lib\\x64".to_string()),
            (
                "PATH".to_string(),
                "C:\\VC\\bin\\Hostx64\\x64;C:\\Windows".to_string()
            ),
        ]
    );
}
