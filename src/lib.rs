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

use proc_macro::TokenStream;

// The cost rules of the modules below. The macro is built at opt-level 0 in
// a user's dev profile, so the per-tree paths avoid what only an optimiser
// makes free: `?` (a call to `Try::branch` each), iterator adaptors and
// closures, and lists made only to be handed on (the reply's streams go
// straight from the bytes into the compiler's `TokenStream`). An index or
// count that cannot overflow steps by `wrapping_add`/`wrapping_sub`, which
// are inlined even there, to spare the overflow branch of `+=` and `-=`.
// Every generic std function the modules use is compiled into the crate:
// it costs at run time, unoptimised, and in the crate's own build, where
// the generic code of each std module is a codegen unit of its own in an
// incremental build (about 15 M instructions of rustc each). So failures
// are raised where they are found, with `panic!`, rather than formatted
// into a `String`, and bytes are compared and written one by one rather
// than by slice methods. Measured with valgrind on the final crate of 1,000
// six-variant enums (`bench/compile/bench.py counts --figures split`):
// these modules take 61 M instructions and the std generics they
// instantiate 15 M, decode 38 M of them (about 180 for each of the 208
// trees of an expansion); rustc compiling the crate takes 0.84 G as the
// repo root (incremental, with debuginfo) and 0.38 G as a dependency.

mod abi;
mod decode;
mod encode;

use abi::{expand, Reply, FLAG_ABORTS_AS_ERRORS, STATUS_INTERNAL_ERROR, STATUS_OK, STATUS_PANIC};
use decode::decode;
use encode::encode;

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
    let request = encode(input, flags, &mut table);
    let (status, reply) = expand(request.bytes());
    match status {
        STATUS_OK => decode(reply.bytes(), &table),
        STATUS_PANIC => panic!("{}", message_of(&reply)),
        STATUS_INTERNAL_ERROR if reply.is_null() => internal_error("out of memory in the engine"),
        STATUS_INTERNAL_ERROR => internal_error(message_of(&reply)),
        other => panic!(
            "zintel internal error: unknown status {} from the engine",
            other
        ),
    }
}

/// The engine's message in `reply`, which it writes in UTF-8
/// (engine/boundary/wire.h). Read as text without a lossy copy, whose
/// generic code would come into the crate with it.
fn message_of(reply: &Reply) -> &str {
    match std::str::from_utf8(reply.bytes()) {
        Ok(text) => text,
        Err(_) => internal_error("the engine's message is not UTF-8"),
    }
}

#[cold]
fn internal_error(why: &str) -> ! {
    panic!("zintel internal error: {}", why)
}
