//! Small user crates built by cargo against this crate, for what only shows
//! in a real build: the user's edition, hygiene against the user's own
//! names, the flags cargo builds the macro with.
//!
//! Every `tests/crates/NAME.rs` becomes a package of its own, from a
//! generated Cargo.toml with no `edition` key (so edition 2015) and `zintel`
//! as a path dependency, built offline. Lines at the top of the fixture set
//! what differs:
//!
//! ```text
//! //@ edition: 2021
//! //@ rustflags: -Cpanic=abort
//! ```
//!
//! A fixture with a `NAME.stderr` beside it must fail to compile with exactly
//! those diagnostics, in the listing form of `tests/ui` (see
//! `tests/support/diagnostics.rs`). Any other fixture must compile without a
//! diagnostic, and one with `fn main` is run and must exit 0: its asserts
//! check what the derived impls print. `ZINTEL_BLESS=1` rewrites the
//! `.stderr` of every fixture that has one or fails to compile; read the
//! result before keeping it.
//!
//! Fixtures with the same rustflags share a target directory, so the macro
//! is built once per flag set. The inner cargo is the one running this test
//! (`CARGO`) and sees the same `RUSTC`, so the harness runs under Debian's
//! cargo and rustc as under rustup's.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

#[path = "support/diagnostics.rs"]
mod diagnostics;
use diagnostics::{diff, normalise, primary_only, render, Json};
#[allow(dead_code)]
mod support;

/// A fixture's directives.
struct Directives {
    edition: Option<String>,
    rustflags: Option<String>,
}

fn directives(source: &str, fixture: &Path) -> Directives {
    let mut found = Directives {
        edition: None,
        rustflags: None,
    };
    for line in source.lines() {
        let rest = match line.strip_prefix("//@") {
            Some(rest) => rest,
            None => continue,
        };
        let (key, value) = match rest.split_once(':') {
            Some((key, value)) => (key.trim(), value.trim().to_string()),
            None => panic!("{}: directive without `:`: {}", fixture.display(), line),
        };
        match key {
            "edition" => found.edition = Some(value),
            "rustflags" => found.rustflags = Some(value),
            _ => panic!("{}: unknown directive `{}`", fixture.display(), key),
        }
    }
    found
}

/// A fixture with `fn main` is a binary, run once built.
fn has_main(source: &str) -> bool {
    source.lines().any(|line| line.starts_with("fn main("))
}

/// The target directory for a flag set: one without flags, one per other.
fn target_dir(root: &Path, rustflags: &Option<String>) -> PathBuf {
    match rustflags {
        None => root.join("target"),
        Some(flags) => {
            let tag: String = flags
                .chars()
                .filter(|c| c.is_ascii_alphanumeric())
                .collect();
            root.join(format!("target-{}", tag))
        }
    }
}

/// What building (and maybe running) one fixture came to.
struct Outcome {
    /// The fixture's diagnostics in the listing form.
    listing: String,
    compiled: bool,
    executable: Option<PathBuf>,
    /// cargo's own stderr, for when something goes wrong beyond diagnostics.
    cargo_stderr: String,
}

fn build(fixture: &Path, name: &str, root: &Path, repo: &Path) -> Outcome {
    let source = fs::read_to_string(fixture).expect("read fixture");
    let directives = directives(&source, fixture);
    let binary = has_main(&source);

    let package = root.join(name);
    let src = package.join("src");
    fs::create_dir_all(&src).expect("package directory");
    let mut manifest = format!(
        "[package]\nname = \"{}\"\nversion = \"0.0.0\"\npublish = false\n",
        name
    );
    if let Some(edition) = &directives.edition {
        manifest.push_str(&format!("edition = \"{}\"\n", edition));
    }
    manifest.push_str(&format!(
        "\n[dependencies]\nzintel = {{ path = {:?} }}\n\n[workspace]\n",
        repo.display().to_string()
    ));
    fs::write(package.join("Cargo.toml"), manifest).expect("write Cargo.toml");
    let file = if binary { "main.rs" } else { "lib.rs" };
    let _ = fs::remove_file(src.join(if binary { "lib.rs" } else { "main.rs" }));
    fs::write(src.join(file), &source).expect("write the fixture into its package");
    // A lock file another cargo wrote may be of a version this one cannot read.
    let _ = fs::remove_file(package.join("Cargo.lock"));

    let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let mut command = Command::new(cargo);
    command
        .current_dir(&package)
        .args(["build", "--offline", "--message-format=json"])
        .arg("--target-dir")
        .arg(target_dir(root, &directives.rustflags))
        .env_remove("CARGO_ENCODED_RUSTFLAGS")
        .env_remove("RUSTFLAGS");
    if let Some(flags) = &directives.rustflags {
        command.env("RUSTFLAGS", flags);
    }
    let output = command.output().expect("run cargo");

    let stdout = String::from_utf8_lossy(&output.stdout);
    let relative = PathBuf::from("src").join(file);
    let mut listing = String::new();
    let mut executable = None;
    for line in stdout.lines().filter(|l| !l.trim().is_empty()) {
        let record = match Json::parse(line) {
            Some(record) => record,
            None => {
                listing.push_str(&format!("raw: {}\n", line));
                continue;
            }
        };
        let target = record
            .get("target")
            .and_then(|t| t.get("name"))
            .and_then(Json::as_str);
        if target != Some(name) {
            continue;
        }
        match record.get("reason").and_then(Json::as_str) {
            Some("compiler-message") => {
                if let Some(message) = record.get("message") {
                    render(message, &relative, &mut listing);
                }
            }
            Some("compiler-artifact") => {
                if let Some(path) = record.get("executable").and_then(Json::as_str) {
                    executable = Some(PathBuf::from(path));
                }
            }
            _ => {}
        }
    }
    Outcome {
        listing: normalise(&listing),
        compiled: output.status.success(),
        executable: if binary { executable } else { None },
        cargo_stderr: String::from_utf8_lossy(&output.stderr).into_owned(),
    }
}

/// Why the fixture does not do what it should, if it does not.
/// Whether listings are compared whole: on the rustc that tests/ui was
/// recorded with, or a newer one (an older one is checked by each
/// diagnostic's position, level and message, as compile_fail.rs does).
fn compares_whole(repo: &Path) -> bool {
    let (_, recorded) = support::recorded_rustc(&repo.join("tests").join("ui"));
    support::rustc_version() >= recorded
}

fn check(
    fixture: &Path,
    name: &str,
    outcome: &Outcome,
    bless: bool,
    whole: bool,
) -> Option<String> {
    let expected_path = fixture.with_extension("stderr");
    let expected = fs::read_to_string(&expected_path)
        .ok()
        .map(|t| normalise(&t));
    if bless && (expected.is_some() || !outcome.compiled) {
        fs::write(&expected_path, &outcome.listing).expect("write .stderr");
        println!("blessed {}", expected_path.display());
        return None;
    }
    match &expected {
        Some(expected) => {
            if outcome.compiled {
                return Some(format!(
                    "{} compiled, expected the errors in {}",
                    name,
                    expected_path.display()
                ));
            }
            let (expected, actual) = if whole {
                (expected.clone(), outcome.listing.clone())
            } else {
                (primary_only(expected), primary_only(&outcome.listing))
            };
            if expected != actual {
                return Some(format!(
                    "{}: diagnostics differ (- expected, + actual)\n{}",
                    name,
                    diff(&expected, &actual)
                ));
            }
            None
        }
        None if !outcome.compiled => Some(format!(
            "{} did not compile:\n{}{}",
            name, outcome.listing, outcome.cargo_stderr
        )),
        None if !outcome.listing.is_empty() => Some(format!(
            "{} compiled with diagnostics:\n{}",
            name, outcome.listing
        )),
        None => {
            let executable = match &outcome.executable {
                Some(executable) => executable,
                None => return None,
            };
            let run = Command::new(executable).output().expect("run the fixture");
            if run.status.success() {
                None
            } else {
                Some(format!(
                    "{} exited with {}:\n{}{}",
                    name,
                    run.status,
                    String::from_utf8_lossy(&run.stdout),
                    String::from_utf8_lossy(&run.stderr)
                ))
            }
        }
    }
}

#[test]
fn crates() {
    let repo = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
    let dir = repo.join("tests").join("crates");
    let root = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("crates");
    let bless = env::var_os("ZINTEL_BLESS").map_or(false, |v| v == "1");
    let whole = compares_whole(&repo);
    assert!(
        whole || !bless,
        "ZINTEL_BLESS=1: this rustc is older than the one tests/ui/rustc-version names; \
         nothing written. Bless with that rustc or a newer one."
    );

    let fixtures = support::fixtures(&dir);

    let mut failed = Vec::new();
    for fixture in &fixtures {
        let name = fixture.file_stem().unwrap().to_string_lossy().into_owned();
        assert!(
            name.chars()
                .all(|c| c.is_ascii_lowercase() || c.is_ascii_digit() || c == '_'),
            "{}: a fixture's name is its crate's: lowercase, digits and `_`",
            fixture.display()
        );
        let outcome = build(fixture, &name, &root, &repo);
        match check(fixture, &name, &outcome, bless, whole) {
            Some(why) => {
                println!("--- {}", why);
                failed.push(name);
            }
            None => println!("ok {}", name),
        }
    }
    assert!(failed.is_empty(), "failing fixtures: {}", failed.join(", "));
}
