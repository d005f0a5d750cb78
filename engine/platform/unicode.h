// The old engine's names for the Unicode facts of front/lex.h, until it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zintel {

// Appends the UTF-8 form of `code`; false for a surrogate or a value past
// U+10FFFF.
bool append_utf8(uint32_t code, std::string& out);

// The character that starts at `text[i]`, strict UTF-8; `len` receives its
// length in bytes. An invalid byte gives 0xFFFFFFFF with a length of 1.
uint32_t decode_utf8(std::string_view text, size_t i, size_t& len);

// Identifier characters: XID_Start and XID_Continue. `_` is no XID_Start
// character; the grammar allows it first anyway.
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

// True for the characters with the Unicode White_Space property.
bool is_white_space(uint32_t code);

// `text` without White_Space characters at either end. Bytes that are not
// valid UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view text);

}  // namespace zintel
