//! What the rustc-level test harnesses share.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};

/// `target/<profile>/deps`, where cargo puts both the test binaries and the
/// libraries they were built against.
pub fn deps_dir() -> PathBuf {
    let exe = env::current_exe().expect("current_exe");
    exe.parent().expect("test binary directory").to_path_buf()
}

/// The proc-macro library cargo built for this test run: of the
/// `libzintel-*.so` files in `deps`, the newest (older ones are leftovers of
/// other flag sets).
pub fn find_proc_macro(deps: &Path) -> PathBuf {
    let mut candidates: Vec<(std::time::SystemTime, PathBuf)> = fs::read_dir(deps)
        .expect("deps dir")
        .filter_map(|e| e.ok())
        .map(|e| e.path())
        .filter(|p| {
            let name = p.file_name().unwrap().to_string_lossy();
            name.starts_with("libzintel-") && name.ends_with(".so")
        })
        .filter_map(|p| Some((fs::metadata(&p).ok()?.modified().ok()?, p)))
        .collect();
    candidates.sort();
    match candidates.pop() {
        Some((_, path)) => path,
        None => panic!("no libzintel-*.so in {}", deps.display()),
    }
}

/// What `rustc --version` says of the rustc the harnesses run: `RUSTC`, as
/// cargo was given it, or the one on PATH, as cargo finds it.
#[allow(dead_code)]
pub fn rustc_version_line() -> String {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = std::process::Command::new(&rustc)
        .arg("--version")
        .output()
        .expect("run rustc --version");
    String::from_utf8_lossy(&output.stdout).trim().to_owned()
}

/// The major and minor version in a `rustc --version` line
/// (`rustc 1.63.0`, `rustc 1.97.0-nightly (e50aa6fba 2026-05-19)`).
#[allow(dead_code)]
pub fn parse_rustc_version(line: &str) -> Option<(u32, u32)> {
    let version = line.strip_prefix("rustc ")?.split([' ', '-']).next()?;
    let mut parts = version.split('.');
    let major = parts.next()?.parse().ok()?;
    let minor = parts.next()?.parse().ok()?;
    parts.next()?;
    Some((major, minor))
}

/// The rustc the listings of `tests/ui` (and `tests/crates`) were blessed
/// with, as `tests/ui/rustc-version` records it: its version line and its
/// version. On it and newer ones the listings are compared whole.
#[allow(dead_code)]
pub fn recorded_rustc(ui_dir: &Path) -> (String, (u32, u32)) {
    let path = ui_dir.join("rustc-version");
    let line = fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {}", path.display(), e));
    let line = line.trim().to_owned();
    let version = parse_rustc_version(&line)
        .unwrap_or_else(|| panic!("{}: not a rustc version", path.display()));
    (line, version)
}

/// The version of the rustc the harnesses run.
#[allow(dead_code)]
pub fn rustc_version() -> (u32, u32) {
    let line = rustc_version_line();
    parse_rustc_version(&line).unwrap_or_else(|| panic!("rustc --version said {:?}", line))
}

/// The `.rs` fixtures of `dir`, in name order; a harness without any has
/// lost its directory.
#[allow(dead_code)]
pub fn fixtures(dir: &Path) -> Vec<PathBuf> {
    let mut fixtures: Vec<PathBuf> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("{}: {}", dir.display(), e))
        .map(|e| e.expect("dir entry").path())
        .filter(|p| p.extension().map_or(false, |e| e == "rs"))
        .collect();
    fixtures.sort();
    assert!(!fixtures.is_empty(), "no fixtures in {}", dir.display());
    fixtures
}
