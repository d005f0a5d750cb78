//! Compiles every `tests/ui/*.rs` against the built macro and compares
//! rustc's diagnostics with `tests/ui/NAME.stderr`.
//!
//! The expected file lists one diagnostic per line as
//! `LINE:COL: LEVEL: MESSAGE` (the start of the primary span), followed by
//! its child notes and helps as `  = LEVEL: MESSAGE`. The closing
//! "aborting due to …" and warning-count lines are left out. An empty file
//! means the fixture compiles cleanly.
//!
//! `ZINTEL_BLESS=1 cargo test --test compile_fail` rewrites the expected
//! files from what rustc says now; read the result before keeping it.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

mod support;
use support::{deps_dir, find_proc_macro};
#[path = "support/diagnostics.rs"]
mod diagnostics;
use diagnostics::{diff, normalise, render, Json};

#[test]
fn ui() {
    let manifest_dir = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
    let ui_dir = manifest_dir.join("tests").join("ui");
    let deps = deps_dir();
    let proc_macro = find_proc_macro(&deps);
    let bless = env::var_os("ZINTEL_BLESS").map_or(false, |v| v == "1");
    let out_dir = env::temp_dir().join(format!("zintel-ui-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("temp dir");

    let mut fixtures: Vec<PathBuf> = fs::read_dir(&ui_dir)
        .expect("tests/ui")
        .map(|e| e.expect("dir entry").path())
        .filter(|p| p.extension().map_or(false, |e| e == "rs"))
        .collect();
    fixtures.sort();
    assert!(!fixtures.is_empty(), "no fixtures in {}", ui_dir.display());

    let mut failed = Vec::new();
    for fixture in &fixtures {
        let name = fixture.file_stem().unwrap().to_string_lossy().into_owned();
        let actual = compile(fixture, &name, &deps, &proc_macro, &out_dir);
        let expected_path = fixture.with_extension("stderr");
        if bless {
            fs::write(&expected_path, &actual).expect("write .stderr");
            println!("blessed {}", expected_path.display());
            continue;
        }
        let expected = match fs::read_to_string(&expected_path) {
            Ok(text) => normalise(&text),
            Err(_) => {
                println!(
                    "--- {}: no {} (run with ZINTEL_BLESS=1)\n{}",
                    name,
                    expected_path.display(),
                    actual
                );
                failed.push(name);
                continue;
            }
        };
        if expected == actual {
            println!("ok {}", name);
        } else {
            println!(
                "--- {}: diagnostics differ (- expected, + actual)\n{}",
                name,
                diff(&expected, &actual)
            );
            failed.push(name);
        }
    }
    let _ = fs::remove_dir_all(&out_dir);
    assert!(failed.is_empty(), "failing fixtures: {}", failed.join(", "));
}

fn compile(fixture: &Path, name: &str, deps: &Path, proc_macro: &Path, out_dir: &Path) -> String {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc)
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--emit=metadata",
            "--error-format=json",
        ])
        .arg("--crate-name")
        .arg(format!("ui_{}", name.replace('-', "_")))
        .arg("-L")
        .arg(format!("dependency={}", deps.display()))
        .arg("--extern")
        .arg(format!("zintel={}", proc_macro.display()))
        .arg("--out-dir")
        .arg(out_dir)
        .arg(fixture)
        .output()
        .expect("run rustc");
    let stderr = String::from_utf8_lossy(&output.stderr);
    let mut listing = String::new();
    for line in stderr.lines().filter(|l| !l.trim().is_empty()) {
        match Json::parse(line) {
            Some(diagnostic) => render(&diagnostic, fixture, &mut listing),
            None => listing.push_str(&format!("raw: {}\n", line)),
        }
    }
    normalise(&listing)
}

#[test]
fn json_parser_reads_rustc_output() {
    let d = Json::parse(
        r#"{"message":"a \"q\" \u00e9 \ud83d\ude00\n","level":"error","spans":[{"line_start":3,"is_primary":true}],"children":[],"code":null}"#,
    )
    .expect("valid JSON");
    assert_eq!(
        d.get("message").and_then(Json::as_str),
        Some("a \"q\" é 😀\n")
    );
    assert_eq!(d.get("level").and_then(Json::as_str), Some("error"));
    let spans = d.get("spans").and_then(Json::as_array).unwrap();
    assert_eq!(
        spans[0].get("line_start").and_then(Json::as_number),
        Some(3.0)
    );
    assert_eq!(
        spans[0].get("is_primary").and_then(Json::as_bool),
        Some(true)
    );
    assert!(matches!(d.get("code"), Some(Json::Null)));
    for bad in [
        "",
        "{",
        r#"{"a":}"#,
        r#"{"a":1,}"#,
        r#""\x""#,
        "[1 2]",
        "{} x",
    ] {
        assert!(Json::parse(bad).is_none(), "accepted {:?}", bad);
    }
}

#[test]
fn listing_form() {
    let d = Json::parse(
        r#"{"message":"proc-macro derive panicked","level":"error","spans":[
            {"file_name":"other.rs","line_start":1,"column_start":1,"is_primary":false},
            {"file_name":"f.rs","line_start":4,"column_start":10,"is_primary":true}],
           "children":[{"message":"message: not implemented","level":"help","spans":[],"children":[]}]}"#,
    )
    .unwrap();
    let mut out = String::new();
    render(&d, Path::new("f.rs"), &mut out);
    assert_eq!(
        out,
        "4:10: error: proc-macro derive panicked\n  = help: message: not implemented\n"
    );
    for summary in [
        r#"{"message":"aborting due to 2 previous errors; 1 warning emitted","level":"error","spans":[],"children":[]}"#,
        r#"{"message":"3 warnings emitted","level":"warning","spans":[],"children":[]}"#,
        r#"{"message":"For more information about this error, try `rustc --explain E0277`.","level":"failure-note","spans":[],"children":[]}"#,
    ] {
        let mut out = String::new();
        render(&Json::parse(summary).unwrap(), Path::new("f.rs"), &mut out);
        assert_eq!(out, "", "{}", summary);
    }
    assert_eq!(diff("a\nb\nc\n", "a\nx\nc\n"), "  a\n- b\n+ x\n  c\n");
}
