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
  // Which brackets close within the text: a bracket that is still open at
  // the end opens a level of the writer's instead.
  bool closes_here[Quote::kMaxBytes] = {};
  {
    uint32_t open[16] = {};
    uint32_t depth = 0;
    bool in_string = false;
    for (uint32_t i = 0; code[i] != '\0'; ++i) {
      if (code[i] == '"') in_string = !in_string;
      if (in_string) continue;
      if (is_open(code[i])) open[depth++] = i;
      if (is_close(code[i]) && depth != 0) closes_here[open[--depth]] = true;
    }
  }
  // The groups open within the text: where their count is, and their trees.
  uint32_t count_at[16] = {};
  uint8_t inner[16] = {};
  uint32_t depth = 0;
  uint32_t n = 0;
  uint32_t begin = 0;
  uint8_t trees = 0;
  bool after_joint_colon = false;
  auto cut = [&](Quote::Then then) {
    q.pieces[q.count++] = Quote::Piece{static_cast<uint16_t>(n), trees, then};
    begin = n;
    trees = 0;
  };
  auto tree = [&]() {
    if (depth == 0) {
      ++trees;
    } else {
      ++inner[depth - 1];
    }
  };
  for (uint32_t i = 0; code[i] != '\0';) {
    const char c = code[i];
    const bool second_colon = c == ':' && after_joint_colon;
    after_joint_colon = false;
    if (c == ' ') {
      ++i;
    } else if (is_word(c) || c == '"' || c == '$') {
      uint32_t start = c == '"' || c == '$' ? i + 1 : i;
      uint32_t end = start;
      while (c == '"' ? code[end] != '"' : is_word(code[end])) ++end;
      tree();
      q.bytes[n++] = c == '"' ? wire::kString : wire::kIdent;
      q.bytes[n++] = c == '$' ? 1 : span;
      q.bytes[n++] = static_cast<uint8_t>(end - start);
      for (uint32_t k = start; k < end; ++k) q.bytes[n++] = static_cast<uint8_t>(code[k]);
      i = c == '"' ? end + 1 : end;
    } else if (is_open(c)) {
      tree();
      q.bytes[n++] = wire::kGroup;
      q.bytes[n++] = c == '(' ? 0 : c == '{' ? 1 : 2;
      q.bytes[n++] = span;
      q.bytes[n++] = 0;  // the count
      if (closes_here[i]) {
        count_at[depth] = n - 1;
        inner[depth++] = 0;
      } else {
        cut(Quote::kOpen);
      }
      ++i;
    } else if (is_close(c)) {
      if (depth != 0) {
        --depth;
        q.bytes[count_at[depth]] = inner[depth];
      } else {
        cut(Quote::kClose);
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
  if (n != begin || q.count == 0) cut(Quote::kNothing);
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
