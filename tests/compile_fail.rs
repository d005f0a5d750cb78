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
//! files from what rustc says now, and `tests/ui/rustc-version` with the
//! version of that rustc; read the result before keeping it.
//!
//! The notes and helps rustc adds to a diagnostic change from version to
//! version; its message and position hardly ever do. So the listings are
//! compared whole on the rustc they were recorded with and on newer ones
//! (where a change is to be seen and blessed), and on an older rustc, which
//! the crate supports too, by each diagnostic's line, column, level and
//! message alone.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

mod support;
use support::{deps_dir, find_proc_macro, parse_rustc_version, recorded_rustc, rustc_version_line};
#[path = "support/diagnostics.rs"]
mod diagnostics;
use diagnostics::{diff, normalise, primary_only, render, Json};

#[test]
fn ui() {
    let manifest_dir = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
    let ui_dir = manifest_dir.join("tests").join("ui");
    let deps = deps_dir();
    let proc_macro = find_proc_macro(&deps);
    let bless = env::var_os("ZINTEL_BLESS").map_or(false, |v| v == "1");
    let out_dir = env::temp_dir().join(format!("zintel-ui-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("temp dir");

    let fixtures = support::fixtures(&ui_dir);

    let version_path = ui_dir.join("rustc-version");
    let (recorded_line, recorded) = recorded_rustc(&ui_dir);
    let rustc_line = rustc_version_line();
    let current = parse_rustc_version(&rustc_line)
        .unwrap_or_else(|| panic!("rustc --version said {:?}", rustc_line));
    let whole = current >= recorded;
    if bless {
        // Blessed on an older rustc, the listings would lose what newer
        // ones say, and the current stable would no longer check it.
        assert!(
            whole,
            "ZINTEL_BLESS=1: {} is older than {}, which tests/ui was recorded with; \
             nothing written. Bless with that rustc or a newer one.",
            rustc_line, recorded_line
        );
    } else if !whole {
        println!(
            "{} is older than {}, which tests/ui was recorded with: comparing each \
             diagnostic's position, level and message, without its notes and helps",
            rustc_line, recorded_line
        );
    }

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
        let (expected, actual) = if whole {
            (expected, actual)
        } else {
            (primary_only(&expected), primary_only(&actual))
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
    if bless {
        fs::write(&version_path, format!("{}\n", rustc_line)).expect("write rustc-version");
        println!("blessed {}: {}", version_path.display(), rustc_line);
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

#[test]
fn older_compilers_are_checked_without_the_children() {
    let listing =
        "3:10: error: first line\n    its second line\n  = help: a help\n    that goes on\n  \
                   = note: a note\n9:1: error: another\nraw: not JSON\n";
    assert_eq!(
        primary_only(listing),
        "3:10: error: first line\n    its second line\n9:1: error: another\nraw: not JSON\n"
    );
    // The help older rustc versions do not give makes no difference; a
    // message or position that changed still does.
    let recorded = "10:19: error: `Opaque` doesn't implement `std::fmt::Display`\n  = help: consider manually implementing\n";
    assert_eq!(
        primary_only(recorded),
        primary_only("10:19: error: `Opaque` doesn't implement `std::fmt::Display`\n")
    );
    for changed in [
        "10:20: error: `Opaque` doesn't implement `std::fmt::Display`\n",
        "10:19: error: `Opaque` is not `Display`\n",
        "",
    ] {
        assert_ne!(
            primary_only(recorded),
            primary_only(changed),
            "{:?}",
            changed
        );
    }

    let versions = [
        ("rustc 1.63.0", Some((1, 63))),
        ("rustc 1.95.0 (59807616e 2026-04-14)", Some((1, 95))),
        ("rustc 1.97.0-nightly (e50aa6fba 2026-05-19)", Some((1, 97))),
        ("rustc 1.95", None),
        ("cargo 1.65.0", None),
        ("", None),
    ];
    for (line, expected) in versions {
        assert_eq!(parse_rustc_version(line), expected, "{:?}", line);
    }
    // Compared as numbers: 1.100 comes after 1.95.
    assert!(parse_rustc_version("rustc 1.100.0") > parse_rustc_version("rustc 1.95.0"));
}
