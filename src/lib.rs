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
//! The expansion is done by a C++ engine that the build script compiles (it
//! needs a C++17 compiler and its static `libstdc++`); this crate only carries
//! the tokens across.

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
    let request = match encode(input, &mut table) {
        Ok(request) => request,
        Err(why) => internal_error(&why),
    };
    let (status, reply) = expand(&request);
    match status {
        STATUS_OK => match decode(reply.bytes(), &table) {
            Ok(output) => output,
            Err(why) => internal_error(&why),
        },
        STATUS_PANIC => {
            let message = String::from_utf8_lossy(reply.bytes()).into_owned();
            drop(reply);
            panic!("{}", message)
        }
        STATUS_INTERNAL_ERROR if reply.is_null() => internal_error("out of memory in the engine"),
        STATUS_INTERNAL_ERROR => {
            let message = String::from_utf8_lossy(reply.bytes()).into_owned();
            drop(reply);
            internal_error(&message)
        }
        other => internal_error(&format!("unknown status {} from the engine", other)),
    }
}

fn internal_error(why: &str) -> ! {
    panic!("zintel internal error: {}", why)
}

// The wire form, shared with engine/boundary/wire.h: a header, a varint
// count of top-level trees, then the trees in pre-order.
const HEADER: [u8; 4] = [b'Z', b'T', b'L', 1];

const TAG_REFERENCE: u8 = 0;
const TAG_IDENT: u8 = 1;
const TAG_RAW_IDENT: u8 = 2;
const TAG_PUNCT_ALONE: u8 = 3;
const TAG_PUNCT_JOINT: u8 = 4;
const TAG_LITERAL: u8 = 5;
const TAG_GROUP: u8 = 6;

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

fn put_varint(out: &mut Vec<u8>, value: usize) -> Result<(), String> {
    if value > u32::MAX as usize {
        return Err(format!("{} is too large for the wire form", value));
    }
    let mut value = value;
    while value >= 0x80 {
        out.push((value as u8) | 0x80);
        value >>= 7;
    }
    out.push(value as u8);
    Ok(())
}

fn put_text(out: &mut Vec<u8>, text: &str) -> Result<(), String> {
    put_varint(out, text.len())?;
    out.extend_from_slice(text.as_bytes());
    Ok(())
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

/// Writes `input` in pre-order and keeps every tree, in the same order, in
/// `table`: the engine refers to input trees and their spans by that index.
fn encode(input: TokenStream, table: &mut Vec<TokenTree>) -> Result<Vec<u8>, String> {
    let mut out = HEADER.to_vec();
    let top: Vec<TokenTree> = input.into_iter().collect();
    put_varint(&mut out, top.len())?;
    let mut stack = vec![top.into_iter()];
    loop {
        let tree = match stack.last_mut() {
            None => break,
            Some(trees) => match trees.next() {
                Some(tree) => tree,
                None => {
                    stack.pop();
                    continue;
                }
            },
        };
        let mut children = Vec::new();
        match &tree {
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                match text.strip_prefix("r#") {
                    Some(name) => {
                        out.push(TAG_RAW_IDENT);
                        put_text(&mut out, name)?;
                    }
                    None => {
                        out.push(TAG_IDENT);
                        put_text(&mut out, &text)?;
                    }
                }
            }
            TokenTree::Punct(punct) => {
                let c = punct.as_char();
                if !c.is_ascii() {
                    return Err(format!("punctuation {:?} is not ASCII", c));
                }
                out.push(match punct.spacing() {
                    Spacing::Joint => TAG_PUNCT_JOINT,
                    Spacing::Alone => TAG_PUNCT_ALONE,
                });
                out.push(c as u8);
            }
            TokenTree::Literal(literal) => {
                out.push(TAG_LITERAL);
                put_text(&mut out, &literal.to_string())?;
            }
            TokenTree::Group(group) => {
                out.push(TAG_GROUP);
                out.push(delimiter_code(group.delimiter()));
                children = group.stream().into_iter().collect();
                put_varint(&mut out, children.len())?;
            }
        }
        table.push(tree);
        if !children.is_empty() {
            stack.push(children.into_iter());
        }
    }
    Ok(out)
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
    /// Trees announced by counts and not read yet. Each takes at least two
    /// bytes, which bounds what a count may claim.
    owed: usize,
}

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
            pos: HEADER.len(),
            owed: 0,
        })
    }

    fn fail<T>(&self, why: &str) -> Result<T, String> {
        Err(format!("malformed output: {} (at byte {})", why, self.pos))
    }

    fn byte(&mut self) -> Result<u8, String> {
        match self.bytes.get(self.pos) {
            Some(&b) => {
                self.pos += 1;
                Ok(b)
            }
            None => self.fail("truncated"),
        }
    }

    fn varint(&mut self) -> Result<u32, String> {
        let mut value: u32 = 0;
        let mut shift = 0;
        loop {
            let b = self.byte()?;
            if shift == 28 && b & 0xF0 != 0 {
                return self.fail("varint overflow");
            }
            value |= u32::from(b & 0x7F) << shift;
            if b & 0x80 == 0 {
                return Ok(value);
            }
            shift += 7;
        }
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let len = self.varint()? as usize;
        if len == 0 {
            return self.fail("empty token text");
        }
        if len > self.bytes.len() - self.pos {
            return self.fail("text overruns the buffer");
        }
        let bytes = &self.bytes[self.pos..self.pos + len];
        match std::str::from_utf8(bytes) {
            Ok(text) => {
                self.pos += len;
                Ok(text)
            }
            Err(_) => self.fail("text is not UTF-8"),
        }
    }

    fn count(&mut self) -> Result<u32, String> {
        let count = self.varint()?;
        self.owed += count as usize;
        if self.owed > (self.bytes.len() - self.pos) / 2 {
            return self.fail("tree count exceeds what the buffer can hold");
        }
        Ok(count)
    }

    fn span(&mut self, table: &[TokenTree]) -> Result<Span, String> {
        match self.varint()? as usize {
            0 => Ok(Span::call_site()),
            1 => Ok(Span::mixed_site()),
            n => match table.get(n - 2) {
                Some(tree) => Ok(tree.span()),
                None => self.fail("span out of range"),
            },
        }
    }

    fn delimiter(&mut self) -> Result<Delimiter, String> {
        match self.byte()? {
            0 => Ok(Delimiter::Parenthesis),
            1 => Ok(Delimiter::Brace),
            2 => Ok(Delimiter::Bracket),
            3 => Ok(Delimiter::None),
            _ => self.fail("bad delimiter"),
        }
    }
}

/// What `Ident::new` would panic on, reported as malformed output instead.
/// Non-ASCII characters are left to the compiler's own check.
fn check_ident(text: &str, raw: bool) -> Result<(), String> {
    let mut chars = text.chars();
    let valid = match chars.next() {
        None => false,
        Some(first) => {
            (first == '_' || first.is_ascii_alphabetic() || !first.is_ascii())
                && chars.all(|c| c == '_' || c.is_ascii_alphanumeric() || !c.is_ascii())
        }
    };
    if !valid {
        return Err(format!("malformed output: invalid identifier {:?}", text));
    }
    if raw && matches!(text, "_" | "crate" | "self" | "super" | "Self") {
        return Err(format!(
            "malformed output: `{}` cannot be a raw identifier",
            text
        ));
    }
    Ok(())
}

const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

struct Frame {
    delimiter: Delimiter,
    span: Span,
    remaining: u32,
    trees: Vec<TokenTree>,
}

/// Rebuilds the engine's output. A reference is the caller's own input tree
/// (for a group, with its whole stream); a new tree takes its span from the
/// call site, the mixed site or an input tree.
fn decode(bytes: &[u8], table: &[TokenTree]) -> Result<TokenStream, String> {
    let mut r = Reader::new(bytes)?;
    let count = r.count()?;
    let mut stack = vec![Frame {
        delimiter: Delimiter::None,
        span: Span::call_site(),
        remaining: count,
        trees: Vec::with_capacity(count as usize),
    }];
    loop {
        let top = stack
            .last_mut()
            .expect("the root frame stays until the end");
        if top.remaining == 0 {
            let frame = stack.pop().expect("a frame");
            let stream: TokenStream = frame.trees.into_iter().collect();
            match stack.last_mut() {
                None => {
                    if r.pos != bytes.len() {
                        return r.fail("bytes after the stream");
                    }
                    return Ok(stream);
                }
                Some(parent) => {
                    let mut group = Group::new(frame.delimiter, stream);
                    group.set_span(frame.span);
                    parent.trees.push(TokenTree::Group(group));
                }
            }
            continue;
        }
        top.remaining -= 1;
        r.owed -= 1;
        let tag = r.byte()?;
        let tree = match tag {
            TAG_REFERENCE => {
                let index = r.varint()? as usize;
                match table.get(index) {
                    Some(tree) => tree.clone(),
                    None => return r.fail("reference out of range"),
                }
            }
            TAG_IDENT | TAG_RAW_IDENT => {
                let span = r.span(table)?;
                let text = r.text()?;
                let raw = tag == TAG_RAW_IDENT;
                check_ident(text, raw)?;
                TokenTree::Ident(if raw {
                    Ident::new_raw(text, span)
                } else {
                    Ident::new(text, span)
                })
            }
            TAG_PUNCT_ALONE | TAG_PUNCT_JOINT => {
                let span = r.span(table)?;
                let c = r.byte()? as char;
                if !PUNCT_CHARS.contains(c) {
                    return r.fail("bad punctuation character");
                }
                let spacing = if tag == TAG_PUNCT_JOINT {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(c, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            TAG_LITERAL => {
                let span = r.span(table)?;
                let text = r.text()?;
                let mut literal: Literal = match text.parse() {
                    Ok(literal) => literal,
                    Err(_) => return r.fail(&format!("invalid literal {}", text)),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            TAG_GROUP => {
                let delimiter = r.delimiter()?;
                let span = r.span(table)?;
                let count = r.count()?;
                if count > 0 {
                    stack.push(Frame {
                        delimiter,
                        span,
                        remaining: count,
                        trees: Vec::with_capacity(count as usize),
                    });
                    continue;
                }
                let mut group = Group::new(delimiter, TokenStream::new());
                group.set_span(span);
                TokenTree::Group(group)
            }
            other => return r.fail(&format!("bad tag {}", other)),
        };
        stack.last_mut().expect("a frame").trees.push(tree);
    }
}
