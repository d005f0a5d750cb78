//! `#[derive(Display)]` that takes a type's message from its doc comment.
//!
//! ```
//! use zintel::Display;
//!
//! /// the disk is full
//! #[derive(Display)]
//! struct DiskFull;
//!
//! assert_eq!(DiskFull.to_string(), "the disk is full");
//! ```
//!
//! The doc comment becomes the format string of a `write!`. A field named in
//! braces, `{name}`, or `{0}` for a positional field, reads that field of the
//! value, and format options stay: `{name:?}`, `{0:>8}`, `{code:#x}`. `{{`
//! and `}}` are literal braces.
//!
//! ```
//! use zintel::Display;
//!
//! /// cannot open {path}: error {code:#x}
//! #[derive(Display)]
//! struct OpenError {
//!     path: String,
//!     code: u32,
//! }
//!
//! let e = OpenError { path: "a.txt".into(), code: 2 };
//! assert_eq!(e.to_string(), "cannot open a.txt: error 0x2");
//! ```
//!
//! # Error enums
//!
//! Each variant of an enum has its own message, from its own doc comment.
//! The derive writes `Display` and nothing else: derive `Debug` beside it,
//! and implement [`std::error::Error`] yourself, with a `source()` that
//! returns the error underneath. Leave that error out of the message: a
//! report that follows `source()` prints it after yours, and would print it
//! twice.
//!
//! ```
//! use std::error::Error;
//! use std::io;
//! use zintel::Display;
//!
//! #[derive(Debug, Display)]
//! pub enum ConfigError {
//!     /// cannot read {path}
//!     Read { path: String, source: io::Error },
//!     /// line {line}: unknown key {key:?}
//!     UnknownKey { line: usize, key: String },
//!     /// the config is empty
//!     Empty,
//! }
//!
//! impl Error for ConfigError {
//!     fn source(&self) -> Option<&(dyn Error + 'static)> {
//!         match self {
//!             ConfigError::Read { source, .. } => Some(source),
//!             ConfigError::UnknownKey { .. } | ConfigError::Empty => None,
//!         }
//!     }
//! }
//!
//! let missing = io::Error::new(io::ErrorKind::NotFound, "no such file");
//! let e = ConfigError::Read { path: "app.toml".into(), source: missing };
//! assert_eq!(e.to_string(), "cannot read app.toml");
//! assert_eq!(e.source().unwrap().to_string(), "no such file");
//!
//! let e = ConfigError::UnknownKey { line: 3, key: "colour".into() };
//! assert_eq!(e.to_string(), "line 3: unknown key \"colour\"");
//! assert!(e.source().is_none());
//! ```
//!
//! The enum's own doc comment is documentation only, unless the enum carries
//! `#[prefix_enum_doc_attributes]`: then it comes before every variant's
//! message, joined by `": "`, and its placeholders read the fields of the
//! variant printed.
//!
//! ```
//! use zintel::Display;
//!
//! /// cannot load {0}
//! #[derive(Debug, Display)]
//! #[prefix_enum_doc_attributes]
//! enum LoadError {
//!     /// the file does not exist
//!     Missing(String),
//!     /// line {1} does not parse
//!     Syntax(String, usize),
//! }
//!
//! let e = LoadError::Syntax("app.toml".into(), 3);
//! assert_eq!(e.to_string(), "cannot load app.toml: line 3 does not parse");
//! ```
//!
//! # Doc comments that read as messages
//!
//! The message is the doc comment, word for word. Rust's error messages are
//! lower-case and end without a period (the Rust API guidelines, C-GOOD-ERR),
//! since they are often printed inside others, as in "cannot load the
//! config: cannot read app.toml". Write the doc comment the same way:
//! `/// cannot read {path}`, not `/// Cannot read {path}.`.
//!
//! The doc comment is not read as Markdown: backticks, `[links]` and
//! `*emphasis*` are printed as they are written.
//!
//! ```
//! use zintel::Display;
//!
//! /// unknown key `{0}`, see [`Config`]
//! #[derive(Display)]
//! struct UnknownKey(String);
//!
//! assert_eq!(
//!     UnknownKey("colour".into()).to_string(),
//!     "unknown key `colour`, see [`Config`]",
//! );
//! ```
//!
//! # When to use `#[zintel("…")]`
//!
//! `#[zintel("…")]` on the type or on a variant is its message instead of
//! the doc comment, which is then not read at all. Use it when the
//! documentation and the message should differ: a doc comment written for
//! rustdoc (sentences, links, code in backticks, several paragraphs, or
//! what clippy's `doc_markdown` asks for), a variant that needs no
//! documentation, or a doc comment the derive cannot read (see
//! [Limits](#limits)). The string is a format string like a doc comment,
//! placeholders included.
//!
//! ```
//! use zintel::Display;
//!
//! #[derive(Debug, Display)]
//! enum FetchError {
//!     /// The server answered with a status other than `200 OK`.
//!     ///
//!     /// The status is kept so that a caller can retry on `503`.
//!     #[zintel("the server answered {0}")]
//!     Status(u16),
//!     #[zintel("timed out")]
//!     Timeout,
//! }
//!
//! assert_eq!(FetchError::Status(503).to_string(), "the server answered 503");
//! assert_eq!(FetchError::Timeout.to_string(), "timed out");
//! ```
//!
//! # Doc comments of several paragraphs
//!
//! A blank `///` line is refused by default, since a long doc comment is
//! rarely meant as one message: the derive stops with a message that names
//! both ways out.
//!
//! - `#[ignore_extra_doc_attributes]` on the type: the first blank line
//!   ends the message, and the rest is documentation only. On an enum it
//!   holds for every variant.
//! - A `/** … */` block: the message keeps its lines, blank ones included,
//!   joined by `\n`.
//!
//! `///` lines within one paragraph are joined with a space.
//!
//! ```
//! use zintel::Display;
//!
//! #[derive(Debug, Display)]
//! #[ignore_extra_doc_attributes]
//! enum ParseError {
//!     /// unexpected end of input
//!     /// after {0} bytes
//!     ///
//!     /// The input was cut short; the count is of the bytes that were read.
//!     Truncated(usize),
//! }
//!
//! /** usage: tool FILE
//!
//! FILE is the file to check */
//! #[derive(Display)]
//! struct Usage;
//!
//! assert_eq!(ParseError::Truncated(7).to_string(), "unexpected end of input after 7 bytes");
//! assert_eq!(Usage.to_string(), "usage: tool FILE\n\nFILE is the file to check");
//! ```
//!
//! # Generics
//!
//! Every type parameter without a trait bound is required to implement
//! `Display`, whether the message prints it or not. A parameter with any
//! trait bound, in its list or in the where clause (`T: Debug`,
//! `T: ?Sized`), is left as written: add `Display` to its bounds if the
//! message prints it with `{}`. A lifetime bound (`T: 'a`) is not a trait
//! bound.
//!
//! ```
//! use std::fmt::Debug;
//! use std::marker::PhantomData;
//! use zintel::Display;
//!
//! /// {value} (read from {text:?})
//! #[derive(Display)]
//! struct Parsed<T, S: Debug> {
//!     value: T,
//!     text: S,
//! }
//!
//! /// handle {0}
//! #[derive(Display)]
//! struct Handle<Kind: ?Sized>(u32, PhantomData<Kind>);
//!
//! struct File;
//!
//! assert_eq!(Parsed { value: 42, text: "42" }.to_string(), "42 (read from \"42\")");
//! assert_eq!(Handle::<File>(7, PhantomData).to_string(), "handle 7");
//! ```
//!
//! # What the derive generates
//!
//! `zintel-expand`, a command-line tool that runs the derive outside the
//! compiler, shows it: `cargo install zintel --features cli`, then
//! `zintel-expand FILE`. It is not the compiler, so it resolves no import and
//! evaluates no `#[cfg]`, and it leaves alone the items that a macro makes.
//! For this file:
//!
//! ```
//! use zintel::Display;
//!
//! /// cannot load the config
//! #[derive(Debug, Display)]
//! #[prefix_enum_doc_attributes]
//! enum LoadError {
//!     /// {0:?} does not exist
//!     Missing(String),
//!     /// line {line}: {message}
//!     Syntax { line: usize, message: String },
//! }
//!
//! fn main() {
//!     let e = LoadError::Syntax { line: 3, message: "unexpected `=`".into() };
//!     assert_eq!(e.to_string(), "cannot load the config: line 3: unexpected `=`");
//! }
//! ```
//!
//! it prints the file as written, with this after the enum:
//!
//! ```text
//! #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]
//! const _: () = {
//!     impl ::core::fmt::Display for LoadError {
//!         fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {
//!             #[allow(unused_variables, unused_assignments)]
//!             match self {
//!                 Self::Missing(_0) => {
//!                     ::core::write!(formatter, "cannot load the config")?;
//!                     ::core::write!(formatter, ": ")?;
//!                     ::core::write!(formatter, "{:?} does not exist", _0)
//!                 }
//!                 Self::Syntax { line, message } => {
//!                     ::core::write!(formatter, "cannot load the config")?;
//!                     ::core::write!(formatter, ": ")?;
//!                     ::core::write!(formatter, "line {}: {}", line, message)
//!                 }
//!             }
//!         }
//!     }
//! };
//! ```
//!
//! The paths are absolute and the formatter is the derive's own, so the
//! code means the same in any module (`#![no_implicit_prelude]` ones and
//! edition 2015 crates included) and beside items of yours named `write`,
//! `core` or `Display`. A field is bound by its own name, and a positional
//! one as `_0`, `_1`, ….
//!
//! # Limits
//!
//! - Only `#[doc = "…"]` attributes, which is what `///` and `/** */`
//!   become, can be read. `#[doc(hidden)]`, `#[doc(alias = "…")]` or a doc
//!   made by a macro (`#[doc = concat!(…)]`) among the attributes a message
//!   is read from stop the derive with "not implemented"; put the message in
//!   `#[zintel("…")]`.
//! - A blank `///` line, a malformed `#[zintel(…)]` and the above stop the
//!   derive, and the compiler reports them at `#[derive(Display)]`, not at
//!   the variant or the line that holds them.
//! - Every variant of an enum needs a message. An enum without variants is
//!   fine; a struct without a doc comment gets no implementation and no
//!   error; a union is refused.
//! - `{self}`, or any placeholder that formats the value itself with
//!   `Display` (`{self:>8}`, `{Self}` in a unit struct), is a compile error:
//!   the implementation would call itself forever. `{self:?}` is fine.
//! - A placeholder whose name is no field's reads that name where the
//!   type is written, so a constant in scope can be printed, and a typo is
//!   the compiler's "cannot find value" error at your doc comment. `{}` and
//!   `{:?}`, which name nothing, are passed to `write!` as written, and the
//!   compiler reports them there too.
//! - Items written by `macro_rules!` work, but hygiene applies to
//!   placeholders: write the message on the same side of the macro as the
//!   field names (for `{name}`) or as `#[derive(Display)]` (for `{0}`).
//! - A constant, static or unit struct in scope named as a field (or `_0`,
//!   `_1`, …, or `formatter`) turns the binding the derive writes into a
//!   pattern for that item, and the implementation does not compile.
//! - Input nested past 20,000 levels, or past the stack the derive may use,
//!   is a `nested too deeply` error at the deep token, well past what rustc
//!   itself compiles.
//!
//! # Building
//!
//! The expansion is done by a C++ engine that the build script compiles,
//! so every build that compiles this crate (`cargo check`, `cargo doc` and
//! IDEs included) needs a C++17 compiler: g++, clang++, Apple clang, MSVC
//! `cl`, clang-cl or MinGW. It is found as the `cc` crate finds one (`CXX`,
//! `CXXFLAGS`, `AR`, with their `HOST_` forms), and a setup that cannot work
//! stops the build with a message that says what to set. The crate has no
//! Rust dependencies, and needs Rust 1.63 or newer.

// The README's examples are doctests too, so that they keep compiling and
// printing what they say. Only rustdoc's test run sees this item.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;

use std::fmt::Write;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

extern "C" {
    fn zintel_v1_expand(
        input: *const u8,
        input_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> u32;
    fn zintel_v1_free(buffer: *mut u8, len: usize);
}

/// Implements `Display` with the type's doc comment as its message.
///
/// The doc comment of a struct, or of each variant of an enum, is the format
/// string of a `write!`:
///
/// - `{name}` and `{0}` print the value's fields, with format options
///   (`{name:?}`, `{0:>8}`, `{code:#x}`); `{{` and `}}` are literal braces;
/// - `///` lines are joined with a space, and a `/** … */` block keeps its
///   lines; a blank `///` line is refused, unless the type carries
///   `#[ignore_extra_doc_attributes]`, and then it ends the message;
/// - `#[zintel("…")]` on the type or on a variant is the message instead of
///   the doc comment;
/// - `#[prefix_enum_doc_attributes]` on an enum prints the enum's own doc
///   comment and `": "` before each variant's message;
/// - every type parameter without a trait bound is required to be `Display`.
///
/// ```
/// use zintel::Display;
///
/// #[derive(Debug, Display)]
/// enum FetchError {
///     /// the server answered {status}
///     Status { status: u16 },
///     /// timed out after {0} s
///     Timeout(u64),
///     #[zintel("the body is not UTF-8")]
///     NotText,
/// }
///
/// assert_eq!(FetchError::Status { status: 503 }.to_string(), "the server answered 503");
/// assert_eq!(FetchError::Timeout(30).to_string(), "timed out after 30 s");
/// assert_eq!(FetchError::NotText.to_string(), "the body is not UTF-8");
/// ```
///
/// The crate's documentation shows more: an error enum with `source()`,
/// messages of several paragraphs, the code the derive generates, and its
/// limits.
#[proc_macro_derive(
    Display,
    attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, zintel)
)]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let mut table = Vec::new();
    // Built with `panic = "abort"` (as cargo builds a proc macro under
    // `RUSTFLAGS=-Cpanic=abort`), the derive's panic would abort the
    // compiler with no message: the engine reports it as a compile error.
    let flags = if cfg!(panic = "abort") {
        FLAG_ABORTS_AS_ERRORS
    } else {
        0
    };
    let request = match encode(input, flags, &mut table) {
        Ok(request) => request,
        Err(why) => internal_error(&why),
    };
    let (status, reply) = expand(request.bytes());
    match status {
        STATUS_OK => match decode(reply.bytes(), &table) {
            Ok(output) => output,
            Err(why) => internal_error(&why),
        },
        STATUS_PANIC => panic!("{}", message_of(reply)),
        STATUS_INTERNAL_ERROR if reply.is_null() => internal_error("out of memory in the engine"),
        STATUS_INTERNAL_ERROR => internal_error(&message_of(reply)),
        other => internal_error(&format!("unknown status {} from the engine", other)),
    }
}

/// The engine's message in `reply`, which is freed before the caller panics.
fn message_of(reply: Reply) -> String {
    String::from_utf8_lossy(reply.bytes()).into_owned()
}

fn internal_error(why: &str) -> ! {
    panic!("zintel internal error: {}", why)
}

// The wire form, shared with engine/boundary/wire.h: a header, a varint
// count of top-level trees, then the trees in pre-order; the request has
// its flags between the header and the count.
const HEADER: [u8; 4] = [b'Z', b'T', b'L', 2];

const FLAG_ABORTS_AS_ERRORS: u8 = 1;

const TAG_REFERENCE: u8 = 0;
const TAG_IDENT: u8 = 1;
const TAG_RAW_IDENT: u8 = 2;
const TAG_PUNCT_ALONE: u8 = 3;
const TAG_PUNCT_JOINT: u8 = 4;
const TAG_LITERAL: u8 = 5;
const TAG_GROUP: u8 = 6;
const TAG_STRING: u8 = 8;

const STATUS_OK: u32 = 0;
const STATUS_PANIC: u32 = 1;
const STATUS_INTERNAL_ERROR: u32 = 2;

/// A buffer the engine allocated, handed back to it when dropped.
struct Reply {
    ptr: *mut u8,
    len: usize,
}

impl Reply {
    fn is_null(&self) -> bool {
        self.ptr.is_null()
    }

    fn bytes(&self) -> &[u8] {
        if self.ptr.is_null() {
            &[]
        } else {
            // SAFETY: the engine hands out `len` initialised bytes at `ptr`,
            // which stay valid until `zintel_v1_free`.
            unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
        }
    }
}

impl Drop for Reply {
    fn drop(&mut self) {
        if !self.ptr.is_null() {
            // SAFETY: the buffer came from `zintel_v1_expand` and is freed once.
            unsafe { zintel_v1_free(self.ptr, self.len) }
        }
    }
}

fn expand(request: &[u8]) -> (u32, Reply) {
    let mut reply = Reply {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: the engine reads `request` only during the call and writes a
    // buffer it owns (or null) to `reply`; it catches every exception.
    let status = unsafe {
        zintel_v1_expand(
            request.as_ptr(),
            request.len(),
            &mut reply.ptr,
            &mut reply.len,
        )
    };
    (status, reply)
}

// The macro is built at opt-level 0 in a user's dev profile, so the per-tree
// paths below avoid what only an optimiser makes free: `?` (a call to
// `Try::branch` each), iterator adaptors and closures. An index or count
// that cannot overflow steps by `wrapping_add`/`wrapping_sub`, which are
// inlined even there, to spare the overflow branch of `+=` and `-=`.

/// Propagates an error without `?`.
macro_rules! ok {
    ($e:expr) => {
        match $e {
            Ok(value) => value,
            Err(why) => return Err(why),
        }
    };
}

fn too_large(value: usize) -> String {
    format!("{} is too large for the wire form", value)
}

/// The request being written. At opt-level 0 a `Vec::push` or
/// `extend_from_slice` is a chain of calls with their debug checks, while an
/// index into a boxed slice is one bounds check: so the bytes go into room
/// made ahead, `len` of them written so far.
struct Request {
    buf: Box<[u8]>,
    len: usize,
    cap: usize,
}

/// The most bytes a tree takes besides its text: a tag, a delimiter and a
/// padded count, or a tag and a varint length.
const TREE_BYTES: usize = 8;

impl Request {
    fn new() -> Self {
        let cap = 1024;
        Request {
            buf: zeroed(cap),
            len: 0,
            cap,
        }
    }

    /// Room for `more` bytes past `len`.
    #[inline(always)]
    fn room(&mut self, more: usize) {
        // `len` never passes `cap`.
        if self.cap.wrapping_sub(self.len) < more {
            self.grow(more);
        }
    }

    fn grow(&mut self, more: usize) {
        let mut cap = self.cap * 2;
        while cap - self.len < more {
            cap *= 2;
        }
        let mut buf = zeroed(cap);
        buf[..self.len].copy_from_slice(&self.buf[..self.len]);
        self.buf = buf;
        self.cap = cap;
    }

    /// Writes one byte into room made before.
    #[inline(always)]
    fn put(&mut self, b: u8) {
        self.buf[self.len] = b;
        self.len = self.len.wrapping_add(1);
    }

    fn bytes(&self) -> &[u8] {
        &self.buf[..self.len]
    }
}

/// `cap` zeroed bytes, allocated as a boxed slice is, so the box frees them.
/// `vec![0; cap].into_boxed_slice()` would do, but brings the shrinking
/// code of `Vec` along, compiled unoptimised into this crate.
fn zeroed(cap: usize) -> Box<[u8]> {
    let layout = match std::alloc::Layout::from_size_align(cap, 1) {
        Ok(layout) => layout,
        Err(_) => internal_error("request too large"),
    };
    // SAFETY: `cap` is never zero here; the bytes are initialised (zeroed)
    // and allocated with the layout `Box<[u8]>` frees them with.
    unsafe {
        let ptr = std::alloc::alloc_zeroed(layout);
        if ptr.is_null() {
            std::alloc::handle_alloc_error(layout);
        }
        Box::from_raw(std::ptr::slice_from_raw_parts_mut(ptr, cap))
    }
}

/// Tokens print straight into the request, with no `String` of their own.
impl std::fmt::Write for Request {
    fn write_str(&mut self, s: &str) -> std::fmt::Result {
        let bytes = s.as_bytes();
        let n = bytes.len();
        self.room(n + TREE_BYTES);
        let at = self.len;
        if n < 24 {
            // Most texts are a short identifier: a loop is cheaper here
            // than the checks around a copy.
            let mut i = 0;
            while i < n {
                self.buf[at.wrapping_add(i)] = bytes[i];
                i = i.wrapping_add(1);
            }
        } else {
            self.buf[at..at + n].copy_from_slice(bytes);
        }
        self.len = at + n;
        Ok(())
    }
}

/// Turns the byte at `at`, put before a text printed after it, into the
/// text's varint length. Almost every text is shorter than 128 bytes and its
/// length fits the byte; a longer one moves to make room. False for a
/// length past `u32::MAX`.
fn fill_length(out: &mut Request, at: usize) -> bool {
    let len = out.len - at - 1;
    if len < 0x80 {
        out.buf[at] = len as u8;
        return true;
    }
    if len > u32::MAX as usize {
        return false;
    }
    let mut width = 1;
    while len >> (7 * width) != 0 {
        width += 1;
    }
    out.room(width);
    let mut i = out.len;
    while i > at + 1 {
        i -= 1;
        out.buf[i + width - 1] = out.buf[i];
    }
    out.len += width - 1;
    let mut value = len;
    let mut k = 0;
    while k < width {
        let more = if k + 1 < width { 0x80 } else { 0 };
        out.buf[at + k] = (value as u8 & 0x7F) | more;
        value >>= 7;
        k += 1;
    }
    true
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

/// The width of a count written before its trees are walked: a varint
/// padded to five bytes, which holds any `u32`.
const COUNT_BYTES: usize = 5;

/// Room for a count filled in by `patch_count`; returns where it is.
#[inline(always)]
fn reserve_count(out: &mut Request) -> usize {
    let at = out.len;
    out.buf[at] = 0x80;
    out.buf[at + 1] = 0x80;
    out.buf[at + 2] = 0x80;
    out.buf[at + 3] = 0x80;
    out.buf[at + 4] = 0;
    out.len = at + COUNT_BYTES;
    at
}

/// False for a count past `u32::MAX`, which the wire form cannot hold.
fn patch_count(out: &mut Request, at: usize, count: usize) -> bool {
    if count > u32::MAX as usize {
        return false;
    }
    let mut value = count;
    let mut i = 0;
    while i < COUNT_BYTES - 1 {
        out.buf[at + i] = (value as u8 & 0x7F) | 0x80;
        value >>= 7;
        i += 1;
    }
    out.buf[at + i] = value as u8;
    true
}

/// Writes `input` in pre-order and keeps every tree, in the same order, in
/// `table`: the engine refers to input trees and their spans by that index.
/// Each stream's count is written padded and filled in once the stream has
/// been walked, so the trees go straight from the compiler's iterator to the
/// buffer and the table, with no list of their own on the way.
fn encode(input: TokenStream, flags: u8, table: &mut Vec<TokenTree>) -> Result<Request, String> {
    let mut out = Request::new();
    out.buf[..HEADER.len()].copy_from_slice(&HEADER);
    out.buf[HEADER.len()] = flags;
    out.len = HEADER.len() + 1;
    let mut trees = input.into_iter();
    let mut count_at = reserve_count(&mut out);
    let mut count: usize = 0;
    // The streams this one sits in: each one's rest, and where its count goes.
    let mut outer: Vec<(proc_macro::token_stream::IntoIter, usize, usize)> = Vec::new();
    loop {
        let tree = match trees.next() {
            Some(tree) => tree,
            None => {
                if !patch_count(&mut out, count_at, count) {
                    return Err(too_large(count));
                }
                match outer.pop() {
                    Some((rest, at, n)) => {
                        trees = rest;
                        count_at = at;
                        count = n;
                        continue;
                    }
                    None => return Ok(out),
                }
            }
        };
        count += 1;
        out.room(TREE_BYTES);
        match &tree {
            TokenTree::Ident(ident) => {
                out.put(TAG_IDENT);
                let at = out.len;
                out.put(0);
                let _ = write!(out, "{}", ident);
                if out.len > at + 3 && out.buf[at + 1] == b'r' && out.buf[at + 2] == b'#' {
                    // `r#` is the tag's to say.
                    out.buf[at - 1] = TAG_RAW_IDENT;
                    let mut i = at + 3;
                    while i < out.len {
                        out.buf[i - 2] = out.buf[i];
                        i += 1;
                    }
                    out.len -= 2;
                }
                if !fill_length(&mut out, at) {
                    return Err(too_large(out.len - at - 1));
                }
            }
            TokenTree::Punct(punct) => {
                let c = punct.as_char();
                if c as u32 >= 0x80 {
                    return Err(format!("punctuation {:?} is not ASCII", c));
                }
                out.put(match punct.spacing() {
                    Spacing::Joint => TAG_PUNCT_JOINT,
                    Spacing::Alone => TAG_PUNCT_ALONE,
                });
                out.put(c as u8);
            }
            TokenTree::Literal(literal) => {
                out.put(TAG_LITERAL);
                let at = out.len;
                out.put(0);
                let _ = write!(out, "{}", literal);
                if !fill_length(&mut out, at) {
                    return Err(too_large(out.len - at - 1));
                }
            }
            TokenTree::Group(group) => {
                out.put(TAG_GROUP);
                out.put(delimiter_code(group.delimiter()));
                let inner = group.stream().into_iter();
                outer.push((std::mem::replace(&mut trees, inner), count_at, count));
                count_at = reserve_count(&mut out);
                count = 0;
            }
        }
        table.push(tree);
    }
}

/// Reads the engine's output. A read past the end or a bad value does not
/// stop the read where it happens: it records why in `bad` and yields a
/// harmless value, and the loop looks at `bad` once per tree, before it
/// makes a token of what it read. At opt-level 0 that is cheaper than a
/// `Result` from every read.
struct Reader<'a> {
    bytes: &'a [u8],
    end: usize,
    pos: usize,
    /// Trees announced by the counts read so far. Each tree takes at least
    /// two bytes, so all of them together fit in half the buffer: that
    /// bounds what a count may claim, and the room made for its trees,
    /// without a tally kept per tree.
    announced: usize,
    bad: Option<&'static str>,
    call_site: Span,
    mixed_site: Span,
}

// The readers below run once or more per tree. `inline(always)` is honoured
// at opt-level 0 too, and spares each of them a call.
impl<'a> Reader<'a> {
    fn new(bytes: &'a [u8]) -> Result<Self, String> {
        if bytes.len() < HEADER.len() || bytes[..3] != HEADER[..3] {
            return Err("malformed output: no wire header".to_string());
        }
        if bytes[3] != HEADER[3] {
            return Err(format!(
                "malformed output: wire version {}, expected {}",
                bytes[3], HEADER[3]
            ));
        }
        Ok(Reader {
            bytes,
            end: bytes.len(),
            pos: HEADER.len(),
            announced: 0,
            bad: None,
            call_site: Span::call_site(),
            mixed_site: Span::mixed_site(),
        })
    }

    /// The error for what `bad` records.
    fn failure(&self, why: &str) -> String {
        format!("malformed output: {} (at byte {})", why, self.pos)
    }

    #[inline(always)]
    fn byte(&mut self) -> u8 {
        let pos = self.pos;
        if pos < self.end {
            self.pos = pos.wrapping_add(1);
            self.bytes[pos]
        } else {
            self.bad = Some("truncated");
            0
        }
    }

    #[inline(always)]
    fn varint(&mut self) -> usize {
        // Nearly every varint is one byte.
        let pos = self.pos;
        if pos < self.end && self.bytes[pos] < 0x80 {
            self.pos = pos.wrapping_add(1);
            return self.bytes[pos] as usize;
        }
        self.long_varint()
    }

    fn long_varint(&mut self) -> usize {
        let mut value: usize = 0;
        let mut shift = 0;
        loop {
            let b = self.byte();
            if self.bad.is_some() {
                return 0;
            }
            if shift == 28 && b & 0xF0 != 0 {
                self.bad = Some("varint overflow");
                return 0;
            }
            value |= ((b & 0x7F) as usize) << shift;
            if b & 0x80 == 0 {
                return value;
            }
            shift += 7;
        }
    }

    /// A text, which may be empty.
    #[inline(always)]
    fn text(&mut self) -> &'a str {
        let len = self.varint();
        let pos = self.pos;
        if len > self.end - pos {
            self.bad = Some("text overruns the buffer");
            return "";
        }
        self.pos = pos + len;
        // SAFETY: the engine checks every text it writes to be UTF-8
        // (engine/boundary/wire.cpp), so this one is.
        unsafe { std::str::from_utf8_unchecked(&self.bytes[pos..pos + len]) }
    }

    /// The text of an identifier or a literal, which is never empty.
    #[inline(always)]
    fn token_text(&mut self) -> &'a str {
        let text = self.text();
        if text.is_empty() && self.bad.is_none() {
            self.bad = Some("empty token text");
        }
        text
    }

    #[inline(always)]
    fn count(&mut self) -> usize {
        let count = self.varint();
        if count > (self.end - HEADER.len()) / 2 - self.announced {
            self.bad = Some("tree count exceeds what the buffer can hold");
            return 0;
        }
        self.announced += count;
        count
    }

    /// 0 the call site, 1 the mixed site, 2 + i input tree i, and past the
    /// table, 2 + len + i the mixed site located at input tree i.
    #[inline(always)]
    fn span(&mut self, table: &[TokenTree]) -> Span {
        let n = self.varint();
        if n == 0 {
            self.call_site
        } else if n == 1 {
            self.mixed_site
        } else if n - 2 < table.len() {
            table[n - 2].span()
        } else if n - 2 - table.len() < table.len() {
            self.mixed_site
                .located_at(table[n - 2 - table.len()].span())
        } else {
            self.bad = Some("span out of range");
            self.call_site
        }
    }

    #[inline(always)]
    fn delimiter(&mut self) -> Delimiter {
        match self.byte() {
            0 => Delimiter::Parenthesis,
            1 => Delimiter::Brace,
            2 => Delimiter::Bracket,
            3 => Delimiter::None,
            _ => {
                self.bad = Some("bad delimiter");
                Delimiter::None
            }
        }
    }
}

/// The keywords `Ident::new_raw` refuses, reported as malformed output
/// instead. The text itself is the engine's to get right: `Ident::new`
/// checks it again and panics on an invalid one.
fn check_raw_ident(text: &str) -> Result<(), String> {
    if matches!(text, "_" | "crate" | "self" | "super" | "Self") {
        return Err(format!(
            "malformed output: `{}` cannot be a raw identifier",
            text
        ));
    }
    Ok(())
}

/// A group being read: what it will be made of, and the trees still to read.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    remaining: usize,
    trees: Vec<TokenTree>,
}

/// Rebuilds the engine's output. A reference is the caller's own input tree
/// (for a group, with its whole stream); a new tree takes its span from the
/// call site, the mixed site or an input tree. Each group's stream is made
/// in one piece from its trees. The group being read is kept in `open`, out
/// of the stack of those it sits in.
fn decode(bytes: &[u8], table: &[TokenTree]) -> Result<TokenStream, String> {
    let mut r = ok!(Reader::new(bytes));
    let count = r.count();
    if let Some(why) = r.bad {
        return Err(r.failure(why));
    }
    let mut open = Frame {
        delimiter: Delimiter::None,
        span: r.call_site,
        remaining: count,
        trees: Vec::with_capacity(count),
    };
    let mut outer: Vec<Frame> = Vec::new();
    loop {
        if open.remaining == 0 {
            let done = match outer.pop() {
                Some(frame) => std::mem::replace(&mut open, frame),
                None => {
                    if r.pos != r.end {
                        return Err(r.failure("bytes after the stream"));
                    }
                    return Ok(TokenStream::from_iter(open.trees));
                }
            };
            let mut group = Group::new(done.delimiter, TokenStream::from_iter(done.trees));
            group.set_span(done.span);
            open.trees.push(TokenTree::Group(group));
            continue;
        }
        // Not zero, as just seen.
        open.remaining = open.remaining.wrapping_sub(1);
        let tag = r.byte();
        if tag == TAG_REFERENCE {
            let index = r.varint();
            if index >= table.len() && r.bad.is_none() {
                r.bad = Some("reference out of range");
            }
            if let Some(why) = r.bad {
                return Err(r.failure(why));
            }
            open.trees.push(table[index].clone());
            continue;
        }
        // Every new tree has a span, after the delimiter of a group: one
        // read of it here rather than one per kind keeps this loop small.
        let after_tag = r.pos;
        let delimiter = if tag == TAG_GROUP {
            r.delimiter()
        } else {
            Delimiter::None
        };
        let span = r.span(table);
        let tree = match tag {
            TAG_IDENT | TAG_RAW_IDENT | TAG_LITERAL => {
                let text = r.token_text();
                if let Some(why) = r.bad {
                    return Err(r.failure(why));
                }
                match tag {
                    TAG_IDENT => TokenTree::Ident(Ident::new(text, span)),
                    TAG_RAW_IDENT => {
                        ok!(check_raw_ident(text));
                        TokenTree::Ident(Ident::new_raw(text, span))
                    }
                    _ => {
                        let mut literal: Literal = match text.parse() {
                            Ok(literal) => literal,
                            Err(_) => return Err(r.failure(&format!("invalid literal {}", text))),
                        };
                        literal.set_span(span);
                        TokenTree::Literal(literal)
                    }
                }
            }
            TAG_STRING => {
                let text = r.text();
                if let Some(why) = r.bad {
                    return Err(r.failure(why));
                }
                let mut literal = Literal::string(text);
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            TAG_GROUP => {
                let count = r.count();
                if let Some(why) = r.bad {
                    return Err(r.failure(why));
                }
                if count > 0 {
                    let inner = Frame {
                        delimiter,
                        span,
                        remaining: count,
                        trees: Vec::with_capacity(count),
                    };
                    outer.push(std::mem::replace(&mut open, inner));
                    continue;
                }
                let mut group = Group::new(delimiter, TokenStream::new());
                group.set_span(span);
                TokenTree::Group(group)
            }
            TAG_PUNCT_ALONE | TAG_PUNCT_JOINT => {
                // The engine sends only characters the compiler accepts;
                // `Punct::new` checks again and panics on any other.
                let b = r.byte();
                if let Some(why) = r.bad {
                    return Err(r.failure(why));
                }
                let spacing = if tag == TAG_PUNCT_JOINT {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(b as char, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            other => {
                // What was read as a span belongs to no tree: the error is
                // the tag's, where the tag ends.
                r.pos = after_tag;
                return Err(r.failure(&format!("bad tag {}", other)));
            }
        };
        open.trees.push(tree);
    }
}
