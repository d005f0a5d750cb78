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
