// The request: the derive's input in the wire form.

use std::fmt::Write;

use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};

use crate::abi::{
    HEADER, TAG_GROUP, TAG_IDENT, TAG_LITERAL, TAG_PUNCT_ALONE, TAG_PUNCT_JOINT, TAG_RAW_IDENT,
};

#[cold]
fn too_large(value: usize) -> ! {
    panic!(
        "zintel internal error: {} is too large for the wire form",
        value
    )
}

/// The request being written. At opt-level 0 a `Vec::push` or
/// `extend_from_slice` is a chain of calls with their debug checks, while an
/// index into a boxed slice is one bounds check: so the bytes go into room
/// made ahead, `len` of them written so far.
pub(crate) struct Request {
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

    pub(crate) fn bytes(&self) -> &[u8] {
        &self.buf[..self.len]
    }
}

/// `cap` zeroed bytes, asked of the allocator as such.
fn zeroed(cap: usize) -> Box<[u8]> {
    vec![0; cap].into_boxed_slice()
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
    out.buf[at] = (count as u8 & 0x7F) | 0x80;
    out.buf[at + 1] = ((count >> 7) as u8 & 0x7F) | 0x80;
    out.buf[at + 2] = ((count >> 14) as u8 & 0x7F) | 0x80;
    out.buf[at + 3] = ((count >> 21) as u8 & 0x7F) | 0x80;
    out.buf[at + 4] = (count >> 28) as u8;
    true
}

/// Writes `input` in pre-order and keeps every tree, in the same order, in
/// `table`: the engine refers to input trees and their spans by that index.
/// Each stream's count is written padded and filled in once the stream has
/// been walked, so the trees go straight from the compiler's iterator to the
/// buffer and the table, with no list of their own on the way.
pub(crate) fn encode(input: TokenStream, flags: u8, table: &mut Vec<TokenTree>) -> Request {
    let mut out = Request::new();
    out.buf[0] = HEADER[0];
    out.buf[1] = HEADER[1];
    out.buf[2] = HEADER[2];
    out.buf[3] = HEADER[3];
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
                    too_large(count);
                }
                match outer.pop() {
                    Some((rest, at, n)) => {
                        trees = rest;
                        count_at = at;
                        count = n;
                        continue;
                    }
                    None => return out,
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
                    too_large(out.len - at - 1);
                }
            }
            TokenTree::Punct(punct) => {
                let c = punct.as_char();
                if c as u32 >= 0x80 {
                    panic!("zintel internal error: punctuation {:?} is not ASCII", c);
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
                    too_large(out.len - at - 1);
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
