// The derive's input as one flat array of tokens.
//
// The wire numbers the input's trees in pre-order, and so does this array:
// the token at index i is input tree i, its span is Span::input(i), and a
// copy of it goes back to the caller as a reference to i. A group is
// followed by its descendants and knows where they end, so stepping over a
// group is one jump and nothing is nested.
#pragma once

#include <cstdint>

#include "base/str.h"

namespace zintel {

enum class TokenKind : uint8_t { Ident, Punct, Literal, Group };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

// What an identifier is to the item grammar, marked once as the token is
// read, so that the parser asks no keyword list. Reserved words cannot name
// an item, a field or a parameter, nor start a path, but the path keywords
// (`self`, `Self`, `super`, `crate`) may start one. The 2018 edition's
// keywords are names: rustc has parsed the item before the derive sees it
// and refuses them bare in those places from 2018 on, so one that is there
// comes from 2015 code, where it is an identifier. A raw identifier is a
// name.
enum class Word : uint8_t { Name, Reserved, PathKeyword };

struct Token {
  TokenKind kind;
  // Ident: 1 when raw (`r#` written); Punct: 1 when joint with the next
  // punct; Group: its Delimiter. So only an invisible group has bits 3.
  uint8_t bits;
  // Ident: its Word; any other token: Word::Name.
  Word word;
  // Group: one past its last descendant; any other token: its index + 1.
  uint32_t end;
  // Ident: without `r#`; Punct: its one character; Literal: its source text
  // (`"a\n"`, `r#"x"#`, `1u8`, `'c'`); Group: empty.
  Str text;
};

// No token: an absent colon, comma, `=`, `where`, ….
constexpr uint32_t kNone = UINT32_MAX;

struct Tokens {
  const Token* data;
  uint32_t size;
};

// The Word of the identifier `text` written without `r#`.
Word word_of(Str text);

// The bits of an invisible group, the compiler's wrapping of a forwarded
// macro fragment, and of no other token: a test of them alone tells one.
constexpr uint8_t kInvisibleBits = static_cast<uint8_t>(Delimiter::None);

inline bool is_invisible(const Token& t) { return t.bits == kInvisibleBits; }

}  // namespace zintel
