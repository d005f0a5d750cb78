// The reply: the engine's output in the wire form, made into the compiler's
// tokens.

use std::str::FromStr;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::internal_error;

use crate::abi::{
    HEADER, TAG_GROUP, TAG_IDENT, TAG_LITERAL, TAG_PUNCT_ALONE, TAG_PUNCT_JOINT, TAG_RAW_IDENT,
    TAG_REFERENCE, TAG_STRING,
};

/// The reply being read. A fault in a read does not stop the read where it
/// happens: it records why in `bad` and yields a harmless value, and the
/// iterator looks at `bad` once per tree, before it makes a token of what it
/// read. At opt-level 0 that is cheaper than a `Result` from every read.
struct Reader<'a> {
    /// The bytes not read yet. A read takes them apart with a slice
    /// pattern, which checks the length once and calls nothing.
    rest: &'a [u8],
    /// The length of the whole reply.
    end: usize,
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
    fn new(bytes: &'a [u8]) -> Self {
        // Byte by byte: a comparison of slices brings generic code of its
        // own into the crate.
        if bytes.len() < HEADER.len()
            || bytes[0] != HEADER[0]
            || bytes[1] != HEADER[1]
            || bytes[2] != HEADER[2]
        {
            internal_error("malformed output: no wire header");
        }
        if bytes[3] != HEADER[3] {
            panic!(
                "zintel internal error: malformed output: wire version {}, expected {}",
                bytes[3], HEADER[3]
            );
        }
        Reader {
            rest: &bytes[HEADER.len()..],
            end: bytes.len(),
            announced: 0,
            bad: None,
            call_site: Span::call_site(),
            mixed_site: Span::mixed_site(),
        }
    }

    /// Stops the expansion at a fault in the reply, where the read stands.
    #[cold]
    fn fail(&self, why: &str) -> ! {
        panic!(
            "zintel internal error: malformed output: {} (at byte {})",
            why,
            self.pos()
        )
    }

    /// Stops the expansion if a read so far met a fault: the one look at
    /// `bad` a tree takes before it is made.
    #[inline(always)]
    fn check(&self) {
        if let Some(why) = self.bad {
            self.fail(why);
        }
    }

    /// Where the read stands, for a message.
    fn pos(&self) -> usize {
        self.end - self.rest.len()
    }

    #[inline(always)]
    fn byte(&mut self) -> u8 {
        let rest = self.rest;
        match rest {
            [b, tail @ ..] => {
                self.rest = tail;
                *b
            }
            [] => {
                self.bad = Some("truncated");
                0
            }
        }
    }

    #[inline(always)]
    fn varint(&mut self) -> usize {
        // Nearly every varint is one byte.
        let rest = self.rest;
        if let [b, tail @ ..] = rest {
            if *b < 0x80 {
                self.rest = tail;
                return *b as usize;
            }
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
        self.text_of(len)
    }

    /// The text of an identifier or a literal, which is never empty.
    #[inline(always)]
    fn token_text(&mut self) -> &'a str {
        let len = self.varint();
        if len == 0 && self.bad.is_none() {
            self.bad = Some("empty token text");
        }
        self.text_of(len)
    }

    /// The `len` bytes at the read's place, as text.
    #[inline(always)]
    fn text_of(&mut self, len: usize) -> &'a str {
        let rest = self.rest;
        if len > rest.len() {
            self.bad = Some("text overruns the buffer");
            return "";
        }
        let text = &rest[..len];
        self.rest = &rest[len..];
        // SAFETY: every text the engine writes is UTF-8
        // (engine/boundary/wire.h): the request's own, which its decoder
        // checked, one of the engine's, or cut from those at character
        // boundaries.
        unsafe { std::str::from_utf8_unchecked(text) }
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

    /// The span of code `n`: 0 the call site, 1 the mixed site, 2 + i input
    /// tree i, and past the table, 2 + len + i the mixed site located at
    /// input tree i.
    #[inline(always)]
    fn span(&mut self, n: usize, table: &[TokenTree]) -> Span {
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

/// The most groups the reply may nest, its own outermost stream included.
/// The engine opens at most 16 (engine/boundary/encode.h): its templates'
/// groups, never the input's, which go out whole as references. A group
/// read is a call deeper, so the bound keeps any reply off the stack's end.
const MAX_DEPTH: usize = 32;

/// Reads the trees of one stream straight into the compiler's
/// `TokenStream`, which is made in one piece from this iterator: no list of
/// trees of our own per group. A group's stream is read by an iterator of
/// its own, made where this one reads the group, so each group is whole
/// before the stream it sits in takes it.
struct Trees<'r, 'a, 't> {
    r: &'r mut Reader<'a>,
    table: &'t [TokenTree],
    /// The trees of this stream still to read.
    remaining: usize,
    depth: usize,
}

impl<'r, 'a, 't> Iterator for Trees<'r, 'a, 't> {
    type Item = TokenTree;

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.remaining, Some(self.remaining))
    }

    fn next(&mut self) -> Option<TokenTree> {
        if self.remaining == 0 {
            return None;
        }
        // Not zero, as just seen.
        self.remaining = self.remaining.wrapping_sub(1);
        Some(self.read())
    }

    /// What `TokenStream::from_iter` calls, through `for_each`. Written
    /// here, the loop makes each tree and hands it on in one function; the
    /// default would call `next` for each and take apart its `Option`.
    fn fold<B, F: FnMut(B, TokenTree) -> B>(mut self, init: B, mut f: F) -> B {
        let mut acc = init;
        while self.remaining != 0 {
            self.remaining = self.remaining.wrapping_sub(1);
            let tree = self.read();
            acc = f(acc, tree);
        }
        acc
    }
}

impl<'r, 'a, 't> Trees<'r, 'a, 't> {
    /// The next tree, of a stream not yet at its end. A reference is the
    /// caller's own input tree (for a group, with its whole stream); a new
    /// tree takes its span from the call site, the mixed site or an input
    /// tree.
    fn read(&mut self) -> TokenTree {
        let table = self.table;
        let r = &mut *self.r;
        let tag = r.byte();
        if tag == TAG_REFERENCE {
            let index = r.varint();
            if index >= table.len() && r.bad.is_none() {
                r.bad = Some("reference out of range");
            }
            r.check();
            return table[index].clone();
        }
        // Every new tree has a span, after the delimiter of a group: one
        // read of it here rather than one per kind keeps this small.
        let after_tag = r.rest;
        let delimiter = if tag == TAG_GROUP {
            r.delimiter()
        } else {
            Delimiter::None
        };
        let code = r.varint();
        let span = r.span(code, table);
        match tag {
            TAG_PUNCT_ALONE | TAG_PUNCT_JOINT => {
                // The engine sends only characters the compiler accepts;
                // `Punct::new` checks again and panics on any other.
                let b = r.byte();
                r.check();
                let spacing = if tag == TAG_PUNCT_JOINT {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(b as char, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            TAG_IDENT | TAG_RAW_IDENT | TAG_LITERAL => {
                let text = r.token_text();
                r.check();
                if tag == TAG_IDENT {
                    return TokenTree::Ident(Ident::new(text, span));
                }
                if tag == TAG_RAW_IDENT {
                    if is_unraw_keyword(text) {
                        panic!(
                            "zintel internal error: malformed output: `{}` cannot be a raw identifier",
                            text
                        );
                    }
                    return TokenTree::Ident(Ident::new_raw(text, span));
                }
                let mut literal = match Literal::from_str(text) {
                    Ok(literal) => literal,
                    Err(_) => panic!(
                        "zintel internal error: malformed output: invalid literal {} (at byte {})",
                        text,
                        r.pos()
                    ),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            TAG_STRING => {
                let text = r.text();
                r.check();
                let mut literal = Literal::string(text);
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            TAG_GROUP => {
                let count = r.count();
                r.check();
                let stream = if count == 0 {
                    TokenStream::new()
                } else {
                    if self.depth == MAX_DEPTH {
                        r.fail("groups nested too deeply");
                    }
                    TokenStream::from_iter(Trees {
                        r,
                        table,
                        remaining: count,
                        depth: self.depth + 1,
                    })
                };
                let mut group = Group::new(delimiter, stream);
                group.set_span(span);
                TokenTree::Group(group)
            }
            other => {
                // What was read as a span belongs to no tree: the error is
                // the tag's, where the tag ends.
                r.rest = after_tag;
                panic!(
                    "zintel internal error: malformed output: bad tag {} (at byte {})",
                    other,
                    r.pos()
                )
            }
        }
    }
}

/// The keywords `Ident::new_raw` refuses, reported as malformed output
/// instead. The text itself is the engine's to get right: `Ident::new`
/// checks it again and panics on an invalid one.
fn is_unraw_keyword(text: &str) -> bool {
    matches!(text, "_" | "crate" | "self" | "super" | "Self")
}

/// Rebuilds the engine's output; a fault in it stops the expansion.
pub(crate) fn decode(bytes: &[u8], table: &[TokenTree]) -> TokenStream {
    let mut r = Reader::new(bytes);
    let count = r.count();
    r.check();
    let output = TokenStream::from_iter(Trees {
        r: &mut r,
        table,
        remaining: count,
        depth: 1,
    });
    if !r.rest.is_empty() {
        r.fail("bytes after the stream");
    }
    output
}
