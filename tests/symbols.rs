//! The macro library carries its own copy of the C++ runtime, linked in
//! statically and hidden: rustc has a C++ runtime of its own (LLVM's), and a
//! proc-macro that imported or exported C++ runtime symbols could bind to
//! that copy, or have rustc's bind to ours.
//!
//! This holds for ELF systems, where the dynamic linker has one namespace;
//! the checks read ELF tables with binutils.
#![cfg(any(
    target_os = "linux",
    target_os = "android",
    target_os = "freebsd",
    target_os = "netbsd",
    target_os = "openbsd",
    target_os = "dragonfly"
))]

use std::path::{Path, PathBuf};
use std::process::Command;

mod support;

/// The proc-macro library cargo built for this test run.
fn proc_macro() -> PathBuf {
    support::find_proc_macro(&support::deps_dir())
}

fn run(tool: &str, args: &[&str], file: &Path) -> String {
    let output = Command::new(tool)
        .args(args)
        .arg(file)
        .output()
        .unwrap_or_else(|e| panic!("cannot run {} (install binutils): {}", tool, e));
    assert!(
        output.status.success(),
        "{} {:?} failed: {}",
        tool,
        args,
        String::from_utf8_lossy(&output.stderr)
    );
    String::from_utf8_lossy(&output.stdout).into_owned()
}

/// Symbol names (with `@VERSION` where nm shows one) of `nm -D` output.
fn symbols(nm_output: &str) -> Vec<String> {
    nm_output
        .lines()
        .filter_map(|line| line.split_whitespace().last())
        .map(str::to_string)
        .collect()
}

/// Why `symbol` (as nm prints it, version included) belongs to a C++
/// runtime, or None. glibc has `__cxa_` functions of its own
/// (`__cxa_finalize`, `__cxa_thread_atexit_impl`) that every shared object
/// may import; those are bound to a `GLIBC_` version.
fn cxx_runtime(symbol: &str) -> Option<&'static str> {
    let (name, version) = match symbol.find('@') {
        Some(at) => (&symbol[..at], symbol[at..].trim_start_matches('@')),
        None => (symbol, ""),
    };
    if version.starts_with("GLIBCXX_") || version.starts_with("CXXABI_") {
        Some("libstdc++ symbol version")
    } else if name.starts_with("_Z") {
        Some("mangled C++ name")
    } else if name.starts_with("__gxx_personality") {
        Some("C++ personality routine")
    } else if name.starts_with("__cxa_") && !version.starts_with("GLIBC_") {
        Some("C++ ABI runtime function")
    } else {
        None
    }
}

#[test]
fn dynamic_table_has_no_cxx_runtime() {
    let library = proc_macro();
    let defined = symbols(&run("nm", &["-D", "--defined-only"], &library));
    let undefined = symbols(&run("nm", &["-D", "--undefined-only"], &library));

    // Reading the right table: the proc-macro's registration is exported,
    // and the C library is imported.
    assert!(
        defined
            .iter()
            .any(|s| s.starts_with("__rustc_proc_macro_decls_")),
        "{}: no proc-macro registration among the exports: {:?}",
        library.display(),
        defined
    );
    assert!(
        undefined.iter().any(|s| s.starts_with("malloc")),
        "{}: no malloc among the imports: {:?}",
        library.display(),
        undefined
    );

    let mut found = Vec::new();
    for (kind, list) in [("exports", &defined), ("imports", &undefined)] {
        for symbol in list.iter() {
            if let Some(why) = cxx_runtime(symbol) {
                found.push(format!("{} {} ({})", kind, symbol, why));
            }
        }
    }
    assert!(
        found.is_empty(),
        "{} links the C++ runtime dynamically:\n{}",
        library.display(),
        found.join("\n")
    );
}

#[test]
fn no_cxx_runtime_library_is_needed() {
    let library = proc_macro();
    let dynamic = run("readelf", &["-d"], &library);
    let needed: Vec<&str> = dynamic.lines().filter(|l| l.contains("(NEEDED)")).collect();
    assert!(
        !needed.is_empty(),
        "{}: readelf shows no NEEDED entries:\n{}",
        library.display(),
        dynamic
    );
    let cxx: Vec<&&str> = needed
        .iter()
        .filter(|l| l.contains("libstdc++") || l.contains("libc++"))
        .collect();
    assert!(
        cxx.is_empty(),
        "{} needs a shared C++ runtime:\n{}",
        library.display(),
        needed.join("\n")
    );
}

#[test]
fn engine_is_inside() {
    // The static table (absent only when the library is stripped) shows the
    // engine's entry point defined in the library itself.
    let library = proc_macro();
    let all = run("nm", &["--defined-only"], &library);
    if all.trim().is_empty() {
        println!("{} is stripped; nothing to check", library.display());
        return;
    }
    assert!(
        symbols(&all).iter().any(|s| s == "zintel_v1_expand"),
        "{}: zintel_v1_expand is not defined in the library",
        library.display()
    );
}

#[test]
fn classification() {
    let cases = [
        ("_ZNSt6vectorIiSaIiEE9push_backEOi", true),
        ("_ZTVN10__cxxabiv117__class_type_infoE@CXXABI_1.3", true),
        ("_ZSt4cout@GLIBCXX_3.4", true),
        ("__cxa_throw@CXXABI_1.3", true),
        ("__cxa_begin_catch", true),
        ("__gxx_personality_v0@CXXABI_1.3", true),
        ("operator_new@GLIBCXX_3.4", true),
        ("__cxa_finalize@GLIBC_2.2.5", false),
        ("__cxa_thread_atexit_impl@GLIBC_2.18", false),
        ("malloc@GLIBC_2.2.5", false),
        ("_Unwind_Resume@GCC_3.0", false),
        ("__rustc_proc_macro_decls_ff3b536720499f21__", false),
    ];
    for (symbol, is_cxx) in cases.iter() {
        assert_eq!(cxx_runtime(symbol).is_some(), *is_cxx, "{}", symbol);
    }
}
