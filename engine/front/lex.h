// The lexical facts of Rust that the engine, the boundary and the host
// share: one home for each, so that no two copies can disagree.
#pragma once

#include <cstdint>

#include "base/arena.h"
#include "base/str.h"

namespace zintel {

// ---- Keywords

// The strict keywords of the 2018 and later editions, `true`, `false` and
// the path keywords among them.
bool is_strict_keyword(Str word);
// The words reserved for later use: `abstract` … `yield`, and `try` (2018).
bool is_reserved_keyword(Str word);
// What cannot be a plain identifier from 2018 on: the strict keywords but
// `true` and `false`, and the reserved ones; not `_`, nor the 2024
// edition's `gen`.
bool is_keyword(Str word);
// The keywords the 2018 edition added, `async`, `await`, `dyn` and `try`:
// identifiers in 2015 code.
bool is_2018_keyword(Str word);
// The keywords that may stand in a path: `self`, `Self`, `super`, `crate`.
bool is_path_keyword(Str word);
// Whether `r#word` is an identifier: everything but `_` and the path keywords.
bool can_be_raw(Str word);

// ---- Punctuation

// The characters the compiler accepts as punctuation, `'` included (the
// first half of a lifetime).
bool is_punct_char(uint8_t c);

// ---- UTF-8

// What decode_utf8 gives for a byte that does not start a character.
constexpr uint32_t kNotUtf8 = 0xFFFFFFFF;
// The character at `text[at]` (at < text.size) and its length in bytes, in
// strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// Anything else is kNotUtf8 with a length of 1.
uint32_t decode_utf8(Str text, uint32_t at, uint32_t& len);
// The bytes of `code` written into `out`, and their count; 0 for a
// surrogate or a value past U+10FFFF.
uint32_t encode_utf8(uint32_t code, char out[4]);
// The length of the longest prefix of `text` that is strict UTF-8.
uint32_t utf8_prefix(Str text);
bool is_utf8(Str text);

// ---- Unicode properties, from unicode_tables.inc (the Unicode version of
// current rustc; unicode_tables.py makes it)

// Identifier characters. `_` is no XID_Start character; the grammar allows
// it first anyway.
bool is_xid_start(uint32_t code);
bool is_xid_continue(uint32_t code);
// The characters Rust's Debug formatting writes as themselves: everything
// but controls, format characters (the text-direction marks among them),
// surrogates, private-use and unassigned code points, line and paragraph
// separators, and spaces other than U+0020.
bool is_printable(uint32_t code);
// Grapheme_Extend: combining marks and the like, which join the character
// before them.
bool is_grapheme_extend(uint32_t code);
// White_Space: what `str::trim` trims.
bool is_white_space(uint32_t code);
// Pattern_White_Space: what Rust accepts between tokens.
bool is_pattern_white_space(uint32_t code);
// `text` without White_Space at either end; bytes that are not UTF-8 stay.
Str trim_white_space(Str text);

// ---- The escape grammar of string literals

// The value of a string literal given by its source text: `"…"` with every
// escape resolved (line continuations included), or `r"…"`, `r#"…"#`, …
// taken as written (a view into `source`). A suffix after the closing quote
// is ignored. False for anything else (byte and C strings, characters,
// numbers, malformed text), and when the arena is out of memory.
bool cook_string(Str source, Arena& arena, Str& value);

// The source text of a plain string literal denoting `value`, escaped as
// Rust's Debug formatting escapes a string: `"`, `\`, and every character
// that does not print (see is_printable) become escapes, so the literal is
// lint-clean whatever it holds; printable text, non-ASCII included, is
// written as it is. Null data when the arena is out of memory.
Str string_literal_source(Str value, Arena& arena);

}  // namespace zintel
