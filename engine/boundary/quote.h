// Templates: the derive's fixed text, written as Rust and turned into reply
// bytes by the compiler, so that an expansion copies them and parses
// nothing. `ZINTEL_QUOTE(out, "impl")` writes the trees of its text.
//
// The text: a word is an identifier; a run of punctuation without a space
// is one operator, each character but the last joint to the next; brackets
// open and close groups; "…" is a string literal of plain text (printable
// ASCII, no `"` or `\`). Spaces only separate. A template may leave a group
// open for a later one to close, with the input's trees written in between.
//
// Every tree of a template is at one span, the call site or the mixed site
// (a template's span class), but for two exceptions: `$word` is the word at
// the mixed site, the macro's own hygiene (its `formatter`), and the second
// `:` of each `::` may be at the other site (the where clause's
// `::core::fmt::Display`).
//
// Only emit.cpp includes this: the compiler evaluates each template once,
// about 1 M instructions of g++ each (a runtime reader of the same text
// cost 78 M to compile, and parsed it again in every expansion).
#pragma once

#include <cstdint>

#include "boundary/wire.h"

namespace zintel {

struct Quote {
  // The bytes of the trees, copied at once, cut where a group opens that
  // the template leaves open (its bytes end in its count, yet unknown), or
  // where it closes one it did not open: there the writer opens or closes
  // a level, to count the trees inside.
  enum Then : uint8_t { kNothing, kClose, kOpen };
  struct Piece {
    uint16_t end;
    uint8_t trees;  // at the level the piece is written at
    Then then;
  };
  static constexpr uint32_t kMaxBytes = 192;
  static constexpr uint32_t kMaxPieces = 6;
  uint8_t bytes[kMaxBytes];
  Piece pieces[kMaxPieces];
  uint8_t count;
  uint16_t size;  // of all the bytes
};

namespace quote_text {

constexpr bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
constexpr bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }

constexpr bool is_punct(char c) {
  return c != '\0' && c != ' ' && c != '"' && !is_open(c) && !is_close(c) && !is_word(c);
}

}  // namespace quote_text

// `span` and `path_sep` are wire spans of one byte: 0 the call site, 1 the
// mixed site.
constexpr Quote quote(const char* code, uint8_t span = 0, uint8_t path_sep = 255) {
  using namespace quote_text;
  if (path_sep == 255) path_sep = span;
  Quote q{};
  // The groups open so far: where each one's count is, its trees so far,
  // and the trees of the level around it up to it. One still open at the
  // end of the text opens a level of the writer's instead, and the trees
  // after it are that level's: a piece ends at its count.
  uint32_t count_at[16] = {};
  uint8_t inner[16] = {};
  uint8_t before[16] = {};
  uint32_t depth = 0;
  uint32_t n = 0;
  uint32_t begin = 0;
  uint8_t trees = 0;  // at the writer's level since the last piece
  bool after_joint_colon = false;
  auto cut = [&](uint32_t end, uint8_t count, Quote::Then then) {
    q.pieces[q.count++] = Quote::Piece{static_cast<uint16_t>(end), count, then};
    begin = end;
  };
  // Counts a tree at the level it is in; the count so far.
  auto tree = [&]() -> uint8_t { return depth == 0 ? ++trees : ++inner[depth - 1]; };
  for (uint32_t i = 0; code[i] != '\0';) {
    const char c = code[i];
    const bool second_colon = c == ':' && after_joint_colon;
    after_joint_colon = false;
    if (c == ' ') {
      ++i;
    } else if (is_word(c) || c == '"' || c == '$') {
      tree();
      q.bytes[n++] = c == '"' ? wire::kString : wire::kIdent;
      q.bytes[n++] = c == '$' ? 1 : span;
      // The text, copied as it is read; its length goes before it.
      const uint32_t length_at = n++;
      uint32_t end = c == '"' || c == '$' ? i + 1 : i;
      for (; c == '"' ? code[end] != '"' : is_word(code[end]); ++end) {
        q.bytes[n++] = static_cast<uint8_t>(code[end]);
      }
      q.bytes[length_at] = static_cast<uint8_t>(n - length_at - 1);
      i = c == '"' ? end + 1 : end;
    } else if (is_open(c)) {
      before[depth] = tree();
      q.bytes[n++] = wire::kGroup;
      q.bytes[n++] = c == '(' ? 0 : c == '{' ? 1 : 2;
      q.bytes[n++] = span;
      count_at[depth] = n;
      inner[depth++] = 0;
      q.bytes[n++] = 0;
      ++i;
    } else if (is_close(c)) {
      if (depth != 0) {
        --depth;
        q.bytes[count_at[depth]] = inner[depth];
      } else {
        cut(n, trees, Quote::kClose);
        trees = 0;
      }
      ++i;
    } else {
      const bool joint = is_punct(code[i + 1]);
      tree();
      q.bytes[n++] = joint ? wire::kPunctJoint : wire::kPunctAlone;
      q.bytes[n++] = second_colon ? path_sep : span;
      q.bytes[n++] = static_cast<uint8_t>(c);
      after_joint_colon = c == ':' && joint;
      ++i;
    }
  }
  // The groups still open, each inside the one before.
  for (uint32_t d = 0; d < depth; ++d) cut(count_at[d] + 1, before[d], Quote::kOpen);
  if (depth != 0) trees = inner[depth - 1];
  if (n != begin || q.count == 0) cut(n, trees, Quote::kNothing);
  q.size = static_cast<uint16_t>(n);
  return q;
}

}  // namespace zintel

// Writes the template `code` (a string literal) to `out`, at `...` (the
// spans of quote()). The template is evaluated where it is compiled.
#define ZINTEL_QUOTE(out, ...)                                                     \
  do {                                                                             \
    static constexpr ::zintel::Quote zintel_quote_ = ::zintel::quote(__VA_ARGS__); \
    (out).put(zintel_quote_);                                                      \
  } while (false)
