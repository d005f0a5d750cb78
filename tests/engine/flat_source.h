// Token arrays written as text, for the tests of the front end and of what
// reads its output.
//
// The same notation as test_tokens.h: identifiers (`r#` raw ones too),
// lifetimes (a joint `'` and an identifier), character, string (plain, raw,
// byte, C) and number literals, punctuation (joint when the next character
// is punctuation too, as the compiler hands it to a derive), the three
// delimited groups, and invisible groups written `⟦ … ⟧`. The tokens come
// out as decode() lays them out: in source order (a group at its opening
// delimiter, `end` past its last descendant), so token i is input tree i.
#pragma once

#include <cctype>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "front/item.h"

namespace zintel::test {

class FlatSource {
 public:
  explicit FlatSource(std::string_view text) : text_(text) {
    std::vector<uint32_t> open;  // the groups being filled
    std::vector<std::string_view> closing;
    while (pos_ < text_.size() && error.empty()) {
      char c = peek();
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (at("\u27E7") || c == ')' || c == ']' || c == '}') {
        std::string_view found = at("\u27E7") ? std::string_view("\u27E7") : text_.substr(pos_, 1);
        if (closing.empty() || closing.back() != found) fail("unexpected closing delimiter");
        pos_ += found.size();
        if (open.empty()) break;
        tokens_[open.back()].end = static_cast<uint32_t>(tokens_.size());
        open.pop_back();
        closing.pop_back();
      } else if (at("\u27E6") || c == '(' || c == '[' || c == '{') {
        bool invisible = at("\u27E6");
        Delimiter d = invisible  ? Delimiter::None
                      : c == '(' ? Delimiter::Parenthesis
                      : c == '[' ? Delimiter::Bracket
                                 : Delimiter::Brace;
        std::string written(invisible ? "\u27E6" : text_.substr(pos_, 1));
        pos_ += written.size();
        open.push_back(push(TokenKind::Group, static_cast<uint8_t>(d), "", written));
        closing.push_back(invisible ? "\u27E7" : c == '(' ? ")" : c == '[' ? "]" : "}");
      } else if (at_lifetime()) {
        push(TokenKind::Punct, 1, "'", "'");
        ++pos_;
      } else if (size_t length = literal_length()) {
        std::string lit(text_.substr(pos_, length));
        push(TokenKind::Literal, 0, lit, lit);
        pos_ += length;
      } else if (is_ident_start(c)) {
        bool raw = at("r#") && is_ident_start(peek(2));
        if (raw) pos_ += 2;
        size_t start = pos_;
        while (is_ident_char(peek())) ++pos_;
        std::string name(text_.substr(start, pos_ - start));
        push(TokenKind::Ident, raw, name, raw ? "r#" + name : name);
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        size_t start = pos_;
        while (is_ident_char(peek()) ||
               (peek() == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
          ++pos_;
        }
        std::string number(text_.substr(start, pos_ - start));
        push(TokenKind::Literal, 0, number, number);
      } else if (is_punct_char(c)) {
        ++pos_;
        bool joint = is_punct_char(peek()) && (peek() != '\'' || at_lifetime());
        push(TokenKind::Punct, joint, std::string(1, c), std::string(1, c));
      } else {
        fail(std::string("unexpected character '") + c + "'");
      }
    }
    if (!open.empty()) fail("unclosed group");
  }

  std::string error;  // empty when the text was well formed

  Tokens tokens() const { return Tokens{tokens_.data(), static_cast<uint32_t>(tokens_.size())}; }

  // The index of the `nth` token (from 0) written `text`: an identifier as
  // written (`r#` included), a punctuation character, a literal, or the
  // opening delimiter of a group ("(", "[", "{", "⟦"); kNone when absent.
  uint32_t at(std::string_view text, int nth) const {
    for (uint32_t i = 0; i < written_.size(); ++i) {
      if (written_[i] == text && nth-- == 0) return i;
    }
    return kNone;
  }
  Span span(std::string_view text, int nth = 0) const {
    uint32_t i = at(text, nth);
    return i == kNone ? Span::mixed_site() : Span::input(i);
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
  void fail(const std::string& message) {
    if (error.empty()) error = message + " at byte " + std::to_string(pos_);
  }

  uint32_t push(TokenKind kind, uint8_t bits, const std::string& text, const std::string& written) {
    texts_.push_back(text);  // a deque: the texts already handed out stay put
    const std::string& kept = texts_.back();
    auto index = static_cast<uint32_t>(tokens_.size());
    const Str view{kept.data(), static_cast<uint32_t>(kept.size())};
    // Marked as the decoder marks it.
    const Word word = kind == TokenKind::Ident && bits == 0 ? word_of(view) : Word::Name;
    tokens_.push_back(Token{kind, bits, word, index + 1, view});
    written_.push_back(written);
    return index;
  }

  // A lifetime starts here: `'` then an identifier not closed by another `'`.
  bool at_lifetime() const {
    if (peek() != '\'' || !is_ident_start(peek(1))) return false;
    size_t i = 1;
    while (is_ident_char(peek(i))) ++i;
    return peek(i) != '\'';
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
      end = i + 1;
      while (end < text_.size() && text_[end] != text_[i]) end += text_[end] == '\\' ? 2 : 1;
      if (++end > text_.size()) return 0;
    }
    while (end < text_.size() && is_ident_char(text_[end])) ++end;
    return end - pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<Token> tokens_;
  std::deque<std::string> texts_;
  std::vector<std::string> written_;
};

// Canonical text of the trees from `begin` to `end` (a range prints as in
// next_tree()): trees one space apart, nothing after a joint punct, a group as
// its delimiters around its content, an invisible one shown as `⟦ … ⟧`.
inline std::string dump(Tokens t, Range r) {
  std::string out;
  bool space = false;
  for (uint32_t i = next_tree(t, r.begin, r.end); i < r.end;
       i = next_tree(t, t.data[i].end, r.end)) {
    if (space) out += ' ';
    space = true;
    const Token& k = t.data[i];
    if (k.kind == TokenKind::Group) {
      static constexpr const char* kOpen[] = {"(", "{", "[", "\u27E6"};
      static constexpr const char* kClose[] = {")", "}", "]", "\u27E7"};
      std::string inner = dump(t, Range{i + 1, k.end});  // the tests nest a few levels
      out += kOpen[k.bits];
      out += inner.empty() ? "" : " " + inner + " ";
      out += kClose[k.bits];
      continue;
    }
    if (k.kind == TokenKind::Ident && k.bits) out += "r#";
    out += std::string(k.text.data, k.text.size);
    if (k.kind == TokenKind::Punct && k.bits) space = false;
  }
  return out;
}

}  // namespace zintel::test
