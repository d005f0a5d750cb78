// Lexer of Rust source text into the token trees a derive receives.
//
// The host uses it to turn a file into the stream the compiler would hand to
// the macro: comments dropped, doc comments desugared into `doc` attributes,
// multi-character operators split into joint punctuation, lifetimes split
// into a joint `'` and an identifier, literals kept by their source text.
//
// Every token gets its own entry in a span table, in the order the tokens
// appear (a group's entry is made at its opening delimiter); the token bears
// `Span::input(i)` for entry i. All the tokens that stand for one doc comment
// share one entry, the comment's. `origin` is the tree's pre-order index in
// the whole stream (doc-comment tokens counted one by one).
//
// A carriage return that ends a line (CR LF) counts as part of the line
// break: it never reaches a literal's text or a doc comment's value. A
// carriage return anywhere else (outside a plain comment) is an error.
//
// Identifiers are kept as written; rustc would also bring non-ASCII ones to
// Unicode normal form C.
//
// Groups may nest to any depth: nothing downstream walks trees by recursion,
// and the parser refuses, as a compile error, what nests too deeply for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/tree.h"

namespace zintel::host {

// A place in the source text.
struct Position {
  uint32_t line = 1;    // from 1
  uint32_t column = 1;  // from 1, counted in characters (Unicode scalar values); a tab is one
  size_t offset = 0;    // in bytes from the start of the text
};

// Where the text of one span-table entry lies; `end` is just past its last
// character. A group's range runs from its opening to its closing delimiter.
struct SourceRange {
  Position start;
  Position end;
};

struct Lexed {
  TokenStream tokens;
  std::vector<SourceRange> spans;  // entry i: the range of Span::input(i)
};

// Why the text is not a token stream, and where (the first problem found).
struct LexError {
  std::string message;
  Position position;
};

using LexResult = std::variant<Lexed, LexError>;

// Lexes the whole of `source`, which must be UTF-8. A leading byte-order
// mark is skipped.
LexResult lex(std::string_view source);

}  // namespace zintel::host
