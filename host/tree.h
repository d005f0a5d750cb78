// The host's token trees: what its lexer makes of a file, what its readers
// of a token stream (the search for derives, the layout, the canonical text)
// walk, and what the crate's side of the wire (wire_peer.h) sends to the
// engine and decodes from its reply. The engine has a model of its own
// behind the C ABI; these trees never reach it but as wire bytes.
//
// A token stream is a sequence of token trees; a group owns its inner stream.
// Every tree carries a Span, an index into the table of the file's tokens
// (lexer.h), or one of the two spans the engine makes itself, the call site
// and the mixed site, or the mixed site located at an input tree: the spans
// the wire's reply names, as the crate maps them onto its own.
//
// `origin` is the tree's pre-order index among the lexer's output (lexer.h);
// a tree made by other code has none.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/span.h"

namespace zintel::host {

// The engine's span, with the wire's meaning: the host numbers the file's
// trees as the crate numbers a derive's input.
using Span = zintel::Span;

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// `origin` value of a tree the lexer did not make.
inline constexpr uint32_t kNoOrigin = UINT32_MAX;

// An identifier or keyword. `text` never holds the `r#` of a raw identifier.
struct Ident {
  std::string text;
  bool raw = false;
  Span span;
  uint32_t origin = kNoOrigin;

  Ident() = default;
  Ident(std::string text, Span span, bool raw = false)
      : text(std::move(text)), raw(raw), span(span) {}

  // The identifier as written: `r#` included for a raw one.
  std::string to_string() const { return raw ? "r#" + text : text; }
  // True for the plain identifier `s` (a raw `r#s` is not the keyword `s`).
  bool is(std::string_view s) const { return !raw && text == s; }
};

// Whether `r#word` is an identifier: everything but `_` and the path
// keywords `self`, `Self`, `super` and `crate`.
bool can_be_raw(std::string_view word);

// One punctuation character. A multi-character operator is a run of Puncts
// of which all but the last are Joint.
struct Punct {
  char ch = 0;
  Spacing spacing = Spacing::Alone;
  Span span;
  uint32_t origin = kNoOrigin;

  Punct() = default;
  Punct(char ch, Spacing spacing, Span span) : ch(ch), spacing(spacing), span(span) {}
  bool is(char c) const { return ch == c; }
};

// A literal, held by its source text (`"a\n"`, `r#"x"#`, `1u8`, `'c'`, ...).
struct Literal {
  std::string text;
  Span span;
  uint32_t origin = kNoOrigin;

  Literal() = default;
  Literal(std::string text, Span span) : text(std::move(text)), span(span) {}
};

class TokenTree;
using TokenStream = std::vector<TokenTree>;

// Copying and destroying a group walk its trees with a work list of their
// own rather than by recursion, so that input nested however deeply cannot
// exhaust the stack.
struct Group {
  Delimiter delimiter = Delimiter::None;
  TokenStream stream;
  Span span;  // from the opening to the closing delimiter
  uint32_t origin = kNoOrigin;

  Group() = default;
  Group(Delimiter delimiter, TokenStream stream, Span span);
  Group(const Group& other);
  Group(Group&& other) noexcept = default;
  Group& operator=(const Group& other);
  Group& operator=(Group&& other) noexcept;
  ~Group();
};

// One of the four kinds of tree. Written by hand rather than as a
// std::variant: every unit that includes this header would otherwise
// instantiate the variant's machinery (visitation tables, the special members
// of each alternative) for itself. Moving and destroying, which std::vector
// does for every tree it relocates, are inline; copying and assigning are in
// tree.cpp.
class TokenTree {
 public:
  enum class Kind : uint8_t { Group, Ident, Punct, Literal };

  // Not by value: a member moved in (as std::vector's emplace_back moves
  // it) would be moved twice, into the parameter and then into the tree,
  // and each move of its text is a call into the C++ library.
  TokenTree(Group&& group);           // NOLINT(google-explicit-constructor)
  TokenTree(const Group& group);      // NOLINT(google-explicit-constructor)
  TokenTree(Ident&& ident);           // NOLINT(google-explicit-constructor)
  TokenTree(const Ident& ident);      // NOLINT(google-explicit-constructor)
  TokenTree(Punct punct);             // NOLINT(google-explicit-constructor)
  TokenTree(Literal&& literal);       // NOLINT(google-explicit-constructor)
  TokenTree(const Literal& literal);  // NOLINT(google-explicit-constructor)
  TokenTree(const TokenTree& other);
  TokenTree(TokenTree&& other) noexcept : kind_(other.kind_) { take(other); }
  TokenTree& operator=(const TokenTree& other);
  TokenTree& operator=(TokenTree&& other) noexcept;
  ~TokenTree() { destroy(); }

  Kind kind() const { return kind_; }
  Span span() const;
  uint32_t origin() const;

  const Group* group() const { return kind_ == Kind::Group ? &u_.group : nullptr; }
  const Ident* ident() const { return kind_ == Kind::Ident ? &u_.ident : nullptr; }
  const Punct* punct() const { return kind_ == Kind::Punct ? &u_.punct : nullptr; }
  const Literal* literal() const { return kind_ == Kind::Literal ? &u_.literal : nullptr; }
  Group* group() { return kind_ == Kind::Group ? &u_.group : nullptr; }
  Ident* ident() { return kind_ == Kind::Ident ? &u_.ident : nullptr; }
  Punct* punct() { return kind_ == Kind::Punct ? &u_.punct : nullptr; }
  Literal* literal() { return kind_ == Kind::Literal ? &u_.literal : nullptr; }

  bool is_punct(char c) const { return kind_ == Kind::Punct && u_.punct.ch == c; }
  bool is_ident(std::string_view s) const { return kind_ == Kind::Ident && u_.ident.is(s); }
  bool is_group(Delimiter d) const { return kind_ == Kind::Group && u_.group.delimiter == d; }

 private:
  // Constructs this tree's member from `other`'s, which it moves from.
  void take(TokenTree& other) noexcept;
  void destroy() noexcept;

  Kind kind_;
  union Storage {
    Storage() {}
    ~Storage() {}
    Group group;
    Ident ident;
    Punct punct;
    Literal literal;
  } u_;
};

inline TokenTree::TokenTree(Group&& group) : kind_(Kind::Group) {
  new (&u_.group) Group(std::move(group));
}
inline TokenTree::TokenTree(const Group& group) : kind_(Kind::Group) {
  new (&u_.group) Group(group);
}
inline TokenTree::TokenTree(Ident&& ident) : kind_(Kind::Ident) {
  new (&u_.ident) Ident(std::move(ident));
}
inline TokenTree::TokenTree(const Ident& ident) : kind_(Kind::Ident) {
  new (&u_.ident) Ident(ident);
}
inline TokenTree::TokenTree(Punct punct) : kind_(Kind::Punct) { new (&u_.punct) Punct(punct); }
inline TokenTree::TokenTree(Literal&& literal) : kind_(Kind::Literal) {
  new (&u_.literal) Literal(std::move(literal));
}
inline TokenTree::TokenTree(const Literal& literal) : kind_(Kind::Literal) {
  new (&u_.literal) Literal(literal);
}

inline void TokenTree::take(TokenTree& other) noexcept {
  switch (kind_) {
    case Kind::Group:
      new (&u_.group) Group(std::move(other.u_.group));
      break;
    case Kind::Ident:
      new (&u_.ident) Ident(std::move(other.u_.ident));
      break;
    case Kind::Punct:
      new (&u_.punct) Punct(other.u_.punct);
      break;
    case Kind::Literal:
      new (&u_.literal) Literal(std::move(other.u_.literal));
      break;
  }
}

inline void TokenTree::destroy() noexcept {
  switch (kind_) {
    case Kind::Group:
      u_.group.~Group();
      break;
    case Kind::Ident:
      u_.ident.~Ident();
      break;
    case Kind::Punct:
      break;
    case Kind::Literal:
      u_.literal.~Literal();
      break;
  }
}

inline Span TokenTree::span() const {
  switch (kind_) {
    case Kind::Group:
      return u_.group.span;
    case Kind::Ident:
      return u_.ident.span;
    case Kind::Punct:
      return u_.punct.span;
    case Kind::Literal:
      break;
  }
  return u_.literal.span;
}

inline uint32_t TokenTree::origin() const {
  switch (kind_) {
    case Kind::Group:
      return u_.group.origin;
    case Kind::Ident:
      return u_.ident.origin;
    case Kind::Punct:
      return u_.punct.origin;
    case Kind::Literal:
      break;
  }
  return u_.literal.origin;
}

inline Group::Group(Delimiter delimiter, TokenStream stream, Span span)
    : delimiter(delimiter), stream(std::move(stream)), span(span) {}

// Visits the trees of `stream` in pre-order with a work list, not recursion:
// trees may nest deeper than the stack would allow. `visit(tree)` returns
// whether to go on into the trees of a group. The walk goes by pointer and
// keeps its current level out of the list, which is touched only to enter
// and leave a group.
// The trees of one level still to visit. Outside the template, so that
// every walk shares one instantiation of the vector that holds the levels.
struct PreorderLevel {
  const TokenTree* next;
  const TokenTree* end;
};

template <class Visit>
void for_each_preorder(const TokenStream& stream, Visit visit) {
  using Level = PreorderLevel;
  std::vector<Level> outer;
  Level level{stream.data(), stream.data() + stream.size()};
  for (;;) {
    if (level.next == level.end) {
      if (outer.size() == 0) return;
      level = outer.back();
      outer.pop_back();
      continue;
    }
    const TokenTree& tree = *level.next++;
    if (!visit(tree)) continue;
    if (const Group* group = tree.group(); group && group->stream.size() != 0) {
      outer.push_back(level);
      level = Level{group->stream.data(), group->stream.data() + group->stream.size()};
    }
  }
}

}  // namespace zintel::host
