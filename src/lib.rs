//! `#[derive(Display)]` that takes a type's message from its doc comment.
//!
//! ```
//! use zintel::Display;
//!
//! /// The disk is full
//! #[derive(Display)]
//! struct DiskFull;
//!
//! assert_eq!(DiskFull.to_string(), "The disk is full");
//! ```
//!
//! The doc comment becomes the format string of a `write!`; a field named in
//! braces (`{name}`, or `{0}` for a positional field, format options allowed)
//! reads that field of the value:
//!
//! ```
//! use zintel::Display;
//!
//! /// Cannot open {path}: error {code:#x}
//! #[derive(Display)]
//! struct OpenError {
//!     path: String,
//!     code: u32,
//! }
//!
//! let e = OpenError { path: "a.txt".into(), code: 2 };
//! assert_eq!(e.to_string(), "Cannot open a.txt: error 0x2");
//! ```
//!
//! Helper attributes:
//!
//! - `#[zintel("…")]` on the type or a variant: this format string instead of
//!   the doc comment.
//! - `#[ignore_extra_doc_attributes]` on the type: a blank doc-comment line
//!   ends the message. Without it a blank `///` line is refused; write a
//!   `/** … */` block for a message of several paragraphs.
//! - `#[prefix_enum_doc_attributes]` on an enum: every variant's message is
//!   preceded by the enum's own and ": ".
//!
//! Type parameters that carry no trait bound are required to be `Display`.
//!
//! The expansion is done by a C++ engine that the build script compiles, so
//! every build that compiles this crate (`cargo check`, `cargo doc` and IDEs
//! included) needs a C++17 compiler; the README lists the platforms and the
//! variables the build reads. This crate only carries the tokens across.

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

/// The derive. See the crate documentation.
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
