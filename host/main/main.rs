//! `zintel-expand`, as cargo builds it (`cargo install --path . --features
//! cli`). The C++ host does all the work; build.rs compiles it and links it
//! in.

use std::ffi::CString;
use std::os::raw::{c_char, c_int};

extern "C" {
    fn zintel_expand_main(argc: c_int, argv: *const *mut c_char) -> c_int;
}

#[cfg(unix)]
fn bytes(arg: std::ffi::OsString) -> Vec<u8> {
    use std::os::unix::ffi::OsStringExt;
    arg.into_vec()
}

#[cfg(not(unix))]
fn bytes(arg: std::ffi::OsString) -> Vec<u8> {
    arg.to_string_lossy().into_owned().into_bytes()
}

fn main() {
    // An argument cannot hold a NUL on Unix; elsewhere one would end it.
    let args: Vec<CString> = std::env::args_os()
        .map(|arg| {
            let mut arg = bytes(arg);
            if let Some(nul) = arg.iter().position(|&b| b == 0) {
                arg.truncate(nul);
            }
            CString::new(arg).expect("no NUL is left")
        })
        .collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr() as *mut c_char).collect();
    argv.push(std::ptr::null_mut());
    let argc = c_int::try_from(args.len()).unwrap_or(c_int::MAX);
    // SAFETY: argv holds `argc` NUL-terminated strings that outlive the call,
    // then a null pointer, as a C `main` receives them; the host only reads
    // them and catches every C++ exception itself.
    let status = unsafe { zintel_expand_main(argc, argv.as_ptr()) };
    std::process::exit(status);
}
