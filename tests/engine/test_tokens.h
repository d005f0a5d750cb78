// Token streams written as text, for the parser and printer tests.
//
// A small tokenizer of Rust-like source: identifiers (`r#` raw ones too),
// lifetimes (a joint `'` and an identifier), character, string (plain, raw,
// byte, C) and number literals, punctuation (joint when the next character
// is punctuation too, as the compiler hands it to a derive), the three
// delimited groups, and invisible groups written `⟦ … ⟧`, which the compiler
// produces around forwarded macro fragments.
//
// Every tree gets `Span::input(i)` and origin i, i counting trees in source
// order (a group at its opening delimiter), so a test can name a token by
// its text and check that a copy is the input's own.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/token.h"

namespace zintel::test {

inline constexpr std::string_view kOpenInvisible = "\u27E6";   // ⟦
inline constexpr std::string_view kCloseInvisible = "\u27E7";  // ⟧

class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {
    tokens = parse_stream(nullptr);
    if (error.empty() && pos_ < text_.size()) fail("unmatched closing delimiter");
  }

  TokenStream tokens;
  std::string error;  // empty when the text was well formed

  // The span of the `nth` tree (from 0) written `text`: an identifier as
  // written (`r#` included), a punctuation character, a literal, or the
  // opening delimiter of a group ("(", "[", "{", "⟦").
  Span span(std::string_view text, int nth = 0) const {
    for (const auto& [written, span] : marks_) {
      if (written == text && nth-- == 0) return span;
    }
    return Span::mixed_site();  // never a tree's span: the comparison fails
  }

 private:
  static bool is_punct_char(char c) {
    return std::string_view("~!@#$%^&*-+=|\\:;,.<>/?'").find(c) != std::string_view::npos;
  }
  static bool is_ident_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
  }
  static bool is_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  }

  bool at(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void fail(std::string message) {
    if (error.empty()) error = message + " at byte " + std::to_string(pos_);
  }

  Span mark(std::string text) {
    Span span = Span::input(static_cast<uint32_t>(marks_.size()));
    marks_.emplace_back(std::move(text), span);
    return span;
  }
  template <class Tree>
  void push(TokenStream& out, Tree tree, std::string written) {
    tree.span = mark(std::move(written));
    tree.origin = tree.span.input_index();
    out.emplace_back(std::move(tree));
  }

  // A lifetime starts here: `'` then an identifier not closed by another `'`.
  bool at_lifetime() const {
    if (peek() != '\'' || !is_ident_start(peek(1))) return false;
    size_t i = 1;
    while (is_ident_char(peek(i))) ++i;
    return peek(i) != '\'';
  }

  size_t quoted_end(size_t start, char quote) const {
    size_t i = start + 1;
    while (i < text_.size() && text_[i] != quote) i += text_[i] == '\\' ? 2 : 1;
    return i;
  }

  // Length of a string-like literal starting at pos_ (after any prefix
  // letters), suffix included; 0 when there is none.
  size_t literal_length() const {
    size_t i = pos_;
    while (i < text_.size() && (text_[i] == 'b' || text_[i] == 'c' || text_[i] == 'r') &&
           i - pos_ < 2) {
      ++i;
    }
    bool raw = i > pos_ && text_[i - 1] == 'r';
    size_t hashes = 0;
    while (raw && i < text_.size() && text_[i] == '#') ++hashes, ++i;
    if (i >= text_.size() || (text_[i] != '"' && !(text_[i] == '\'' && !raw && hashes == 0))) {
      return 0;
    }
    size_t end;
    if (raw) {
      std::string close = "\"" + std::string(hashes, '#');
      end = text_.find(close, i + 1);
      if (end == std::string_view::npos) return 0;
      end += close.size();
    } else {
      end = quoted_end(i, text_[i]) + 1;
      if (end > text_.size()) return 0;
    }
    while (end < text_.size() && is_ident_char(text_[end])) ++end;
    return end - pos_;
  }

  TokenStream parse_stream(const char* close) {
    TokenStream out;
    while (pos_ < text_.size() && error.empty()) {
      char c = peek();
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
        continue;
      }
      if (at(kCloseInvisible) || c == ')' || c == ']' || c == '}') {
        std::string_view found = at(kCloseInvisible) ? kCloseInvisible : text_.substr(pos_, 1);
        if (close == nullptr || found != close) fail("unexpected closing delimiter");
        pos_ += found.size();
        return out;
      }
      if (at(kOpenInvisible) || c == '(' || c == '[' || c == '{') {
        bool invisible = at(kOpenInvisible);
        std::string open(invisible ? kOpenInvisible : text_.substr(pos_, 1));
        Delimiter delimiter = invisible  ? Delimiter::None
                              : c == '(' ? Delimiter::Parenthesis
                              : c == '[' ? Delimiter::Bracket
                                         : Delimiter::Brace;
        const char* closing = invisible ? "\u27E7" : c == '(' ? ")" : c == '[' ? "]" : "}";
        pos_ += open.size();
        Span span = mark(open);
        Group group(delimiter, parse_stream(closing), span);
        group.origin = span.input_index();
        out.emplace_back(std::move(group));
        continue;
      }
      if (at_lifetime()) {
        push(out, Punct('\'', Spacing::Joint, Span()), "'");
        ++pos_;
        continue;
      }
      if (size_t length = literal_length()) {
        push(out, Literal(std::string(text_.substr(pos_, length)), Span()),
             std::string(text_.substr(pos_, length)));
        pos_ += length;
        continue;
      }
      if (is_ident_start(c)) {
        bool raw = at("r#") && is_ident_start(peek(2));
        if (raw) pos_ += 2;
        size_t start = pos_;
        while (is_ident_char(peek())) ++pos_;
        std::string name(text_.substr(start, pos_ - start));
        push(out, Ident(name, Span(), raw), raw ? "r#" + name : name);
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(c))) {
        size_t start = pos_;
        while (is_ident_char(peek()) ||
               (peek() == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
          ++pos_;
        }
        std::string number(text_.substr(start, pos_ - start));
        push(out, Literal(number, Span()), number);
        continue;
      }
      if (is_punct_char(c)) {
        ++pos_;
        bool joint = is_punct_char(peek()) && (peek() != '\'' || at_lifetime());
        push(out, Punct(c, joint ? Spacing::Joint : Spacing::Alone, Span()), std::string(1, c));
        continue;
      }
      fail(std::string("unexpected character '") + c + "'");
    }
    if (close != nullptr) fail("unclosed group");
    return out;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<std::pair<std::string, Span>> marks_;
};

// Canonical text: trees separated by one space, nothing after a joint
// punct; a group as its delimiters around its content, an invisible one
// shown as `⟦ … ⟧` so that tests see it.
inline std::string dump(const TokenStream& stream) {
  std::string out;
  bool space = false;
  for (const TokenTree& tree : stream) {
    if (space) out += ' ';
    space = true;
    if (const Group* group = tree.group()) {
      static constexpr const char* kOpen[] = {"(", "{", "[", "\u27E6"};
      static constexpr const char* kClose[] = {")", "}", "]", "\u27E7"};
      auto d = static_cast<int>(group->delimiter);
      std::string inner = dump(group->stream);
      out += kOpen[d];
      out += inner.empty() ? "" : " " + inner + " ";
      out += kClose[d];
    } else if (const Ident* ident = tree.ident()) {
      out += ident->to_string();
    } else if (const Punct* punct = tree.punct()) {
      out += punct->ch;
      space = punct->spacing == Spacing::Alone;
    } else {
      out += tree.literal()->text;
    }
  }
  return out;
}

// The trees are the same, spans, spacing and origins included.
inline bool same_trees(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    if (x.kind() != y.kind() || x.span() != y.span() || x.origin() != y.origin()) return false;
    if (x.group()) {
      if (x.group()->delimiter != y.group()->delimiter) return false;
      if (!same_trees(x.group()->stream, y.group()->stream)) return false;
    } else if (x.ident()) {
      if (x.ident()->text != y.ident()->text || x.ident()->raw != y.ident()->raw) return false;
    } else if (x.punct()) {
      if (x.punct()->ch != y.punct()->ch || x.punct()->spacing != y.punct()->spacing) return false;
    } else if (x.literal()->text != y.literal()->text) {
      return false;
    }
  }
  return true;
}

}  // namespace zintel::test
