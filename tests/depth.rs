//! Deeply nested items through the real rustc, with the derive loaded as the
//! compiler loads it, up to the depths the compiler itself takes.
//!
//! A full build crashes in the compiler itself just above these depths, so
//! the items are only expanded (`-Zunpretty=expanded`, allowed on stable
//! with RUSTC_BOOTSTRAP). Deeper input is tested through the C ABI and the
//! host (tests/engine/depth_test.cpp).

mod support;

use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Output};

fn scratch() -> PathBuf {
    PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("depth")
}

fn rustc(name: &str, source: &str, args: &[&str]) -> Output {
    rustc_with_stack(name, source, args, None)
}

/// `rustc`, its compiler thread `stack` bytes large (`RUST_MIN_STACK`) when
/// given.
fn rustc_with_stack(name: &str, source: &str, args: &[&str], stack: Option<&str>) -> Output {
    let deps = support::deps_dir();
    let proc_macro = support::find_proc_macro(&deps);
    let dir = scratch();
    fs::create_dir_all(&dir).expect("temporary directory");
    let file = dir.join(format!("{}.rs", name));
    fs::write(&file, source).expect("write the item");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let mut command = Command::new(rustc);
    match stack {
        Some(bytes) => command.env("RUST_MIN_STACK", bytes),
        None => command.env_remove("RUST_MIN_STACK"),
    };
    command
        .env("RUSTC_BOOTSTRAP", "1")
        .args(["--edition", "2021", "--crate-type", "lib", "-A", "warnings"])
        .args(args)
        .arg("--crate-name")
        .arg(name)
        .arg("--extern")
        .arg(format!("zintel={}", proc_macro.display()))
        .arg("--out-dir")
        .arg(&dir)
        .arg("-o")
        .arg(dir.join(format!("{}.out", name)))
        .arg(&file)
        .output()
        .expect("run rustc")
}

#[test]
fn what_the_compiler_compiles_expands() {
    // The compiler's own limits have grown. These depths were measured on
    // rustc 1.95; rustc 1.63 overflows its stack on `Vec<` about 1,700 deep
    // with no derive at all, and on parentheses about 6,400 deep as it hands
    // them to a derive (in its own code, not the engine's). The rustc
    // versions between were not measured, and get 1.63's depths.
    let older = support::rustc_version() < (1, 95);
    let (parentheses, vecs) = if older { (5000, 1400) } else { (10000, 4000) };
    let cases = [
        (
            "parentheses",
            format!(
                "/// {{0:?}}\n#[derive(zintel::Display)]\npub struct S(pub {}u8{});\n",
                "(".repeat(parentheses),
                ")".repeat(parentheses)
            ),
        ),
        (
            "vec",
            format!(
                "/// {{0:?}}\n#[derive(zintel::Display)]\npub struct S(pub {}u8{});\n",
                "Vec<".repeat(vecs),
                ">".repeat(vecs)
            ),
        ),
        (
            "references",
            format!(
                "/// {{0}}\n#[derive(zintel::Display)]\npub struct S(pub {}u8);\n",
                "&'static ".repeat(3400)
            ),
        ),
        (
            "discriminant",
            format!(
                "#[derive(zintel::Display)]\npub enum E {{\n    /// a\n    A = {}1{},\n}}\n",
                "(".repeat(1000),
                ")".repeat(1000)
            ),
        ),
    ];
    for (name, source) in &cases {
        let output = rustc(name, source, &["-Zunpretty=expanded"]);
        let stderr = String::from_utf8_lossy(&output.stderr);
        assert!(
            output.status.success(),
            "{}: {:?}\n{}",
            name,
            output.status,
            stderr
        );
        let expanded =
            fs::read_to_string(scratch().join(format!("{}.out", name))).expect("expansion");
        assert!(
            expanded.contains("impl ::core::fmt::Display for"),
            "{}: no implementation in the expansion",
            name
        );
    }
}

/// `#[x::<A<A<…>>>]` on a field, 6,000 deep: the compiler reports the path
/// it cannot read, and nothing takes it down, also on a compiler thread of
/// 2 MiB (`RUST_MIN_STACK`). The compilers tested here (1.63 and the current
/// stable) refuse the path before they run the derive; its parser meets the
/// path on threads that small in tests/engine/depth_test.cpp.
#[test]
fn a_deep_attribute_path_is_a_clean_error() {
    let source = format!(
        "/// x\n#[derive(zintel::Display)]\npub struct S(#[x::<{}A{}] pub u8);\n",
        "A<".repeat(5999),
        ">".repeat(6000)
    );
    for stack in [None, Some("2097152")] {
        let output = rustc_with_stack("attribute_path", &source, &["--emit=metadata"], stack);
        let stderr = String::from_utf8_lossy(&output.stderr);
        assert_eq!(
            output.status.code(),
            Some(1),
            "RUST_MIN_STACK={:?}: {:?}\n{}",
            stack,
            output.status,
            stderr
        );
        assert!(
            stderr.contains("expected identifier"),
            "RUST_MIN_STACK={:?}: {}",
            stack,
            stderr
        );
    }
}
