#include "host/lexer.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "front/lex.h"

namespace zintel::host {
namespace {

// ---------------------------------------------------------------------------
// Character classes

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t hex_value(char32_t c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Identifier characters.
bool is_id_start(char32_t c) { return c == '_' || zintel::is_xid_start(c); }
bool is_id_continue(char32_t c) { return zintel::is_xid_continue(c); }

// What Rust accepts between tokens.
bool is_whitespace(char32_t c) { return zintel::is_pattern_white_space(c); }

// The characters a Punct can hold, apart from the `'` of a lifetime.
bool is_punct_char(char32_t c) {
  return c < 0x80 && c != '\'' && zintel::is_punct_char(static_cast<uint8_t>(c));
}

// A character as messages show it: printable ASCII as itself, anything else
// as a Rust escape (`\n`, `\u{200b}`).
std::string describe(char32_t c) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      break;
  }
  if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  return "\\u{" + digits + "}";
}

// ---------------------------------------------------------------------------
// UTF-8

zintel::Str source_str(std::string_view s) {
  return zintel::Str{s.data(), static_cast<uint32_t>(s.size())};
}

// The character at `text[i]` of well-formed UTF-8, and its length.
char32_t decode(std::string_view text, size_t i, size_t& len) {
  uint32_t n;
  char32_t c = zintel::decode_utf8(source_str(text), static_cast<uint32_t>(i), n);
  len = n;
  return c;
}

// The source text of a plain string literal of `value`.
std::string string_literal_source(const std::string& value) {
  zintel::Arena arena;
  zintel::Str text = zintel::string_literal_source(source_str(value), arena);
  if (text.data == nullptr) throw std::bad_alloc();
  return std::string(text.data, text.size);
}

// ---------------------------------------------------------------------------
// Cursor

// What `peek` returns past the end of the text; not a Unicode scalar value.
constexpr char32_t kEnd = 0x110000;

// A position in well-formed UTF-8 text, moved one character at a time so
// that line and column stay known. Copies are cheap; a copy over a shorter
// view of the same text walks a part of it (a literal's body) with true
// positions.
class SourceCursor {
 public:
  SourceCursor(std::string_view text, Position at) : text_(text), pos_(at) {}

  bool at_end() const { return pos_.offset >= text_.size(); }
  const Position& position() const { return pos_; }
  size_t offset() const { return pos_.offset; }

  // The character `ahead` characters after the current one, or kEnd.
  char32_t peek(int ahead = 0) const {
    size_t i = pos_.offset;
    for (;;) {
      if (i >= text_.size()) return kEnd;
      size_t len;
      char32_t c = decode(text_, i, len);
      if (ahead-- == 0) return c;
      i += len;
    }
  }

  void bump() {
    if (at_end()) return;
    size_t len;
    char32_t c = decode(text_, pos_.offset, len);
    pos_.offset += len;
    if (c == '\n') {
      ++pos_.line;
      pos_.column = 1;
    } else {
      ++pos_.column;
    }
  }

  template <class Pred>
  void eat_while(Pred pred) {
    while (!at_end() && pred(peek())) bump();
  }

  // Digits of the given kind and underscores; true when a digit was among them.
  bool eat_digits(bool hex) {
    bool any = false;
    for (;;) {
      char32_t c = peek();
      if (c == '_') {
        bump();
      } else if (hex ? is_hex_digit(c) : is_ascii_digit(c)) {
        any = true;
        bump();
      } else {
        return any;
      }
    }
  }

  std::string_view since(size_t offset) const { return text_.substr(offset, pos_.offset - offset); }

  // A cursor at the same place that sees the text only up to `end`.
  SourceCursor up_to(size_t end) const { return SourceCursor(text_.substr(0, end), pos_); }

 private:
  std::string_view text_;
  Position pos_;
};

// ---------------------------------------------------------------------------
// Literal bodies

enum class Quoted { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

bool is_raw(Quoted kind) {
  return kind == Quoted::RawStr || kind == Quoted::RawByteStr || kind == Quoted::RawCStr;
}
bool is_single(Quoted kind) { return kind == Quoted::Char || kind == Quoted::Byte; }
bool is_bytes(Quoted kind) {
  return kind == Quoted::Byte || kind == Quoted::ByteStr || kind == Quoted::RawByteStr;
}
bool is_c(Quoted kind) { return kind == Quoted::CStr || kind == Quoted::RawCStr; }

constexpr char kNulInC[] = "null characters in C string literals are not supported";

// Checks the body of a quoted literal (the text between its quotes, walked
// by `c`) the way rustc does when it lexes: escapes well-formed and allowed
// in this kind of literal, no character that must be escaped, no bare CR, a
// character literal of exactly one character.
std::optional<LexError> check_body(SourceCursor c, Quoted kind) {
  auto fail = [](const Position& at, std::string message) {
    return std::optional<LexError>(LexError{std::move(message), at});
  };
  const Position body_start = c.position();
  int units = 0;
  while (!c.at_end()) {
    const Position at = c.position();
    const char32_t ch = c.peek();
    ++units;
    if (is_raw(kind)) {
      if (ch == '\r' && c.peek(1) != '\n') return fail(at, "bare CR not allowed in raw string");
      if (kind == Quoted::RawByteStr && ch >= 0x80) {
        return fail(at, "non-ASCII character in raw byte string literal");
      }
      if (kind == Quoted::RawCStr && ch == 0) return fail(at, kNulInC);
      c.bump();
      continue;
    }
    if (ch != '\\') {
      if (is_single(kind) && (ch == '\t' || ch == '\n' || ch == '\r' || ch == '\'')) {
        const char* what = kind == Quoted::Byte ? "byte" : "character";
        std::string shown = ch == '\'' ? "\\'" : describe(ch);
        return fail(at, std::string(what) + " constant must be escaped: `" + shown + "`");
      }
      if (ch == '\r' && c.peek(1) != '\n') {
        return fail(at, "bare CR not allowed in string, use \\r instead");
      }
      if (is_bytes(kind) && ch >= 0x80) {
        return fail(at, kind == Quoted::Byte ? "non-ASCII character in byte literal"
                                             : "non-ASCII character in byte string literal");
      }
      if (is_c(kind) && ch == 0) return fail(at, kNulInC);
      c.bump();
      continue;
    }
    c.bump();  // the backslash
    const char32_t e = c.peek();
    switch (e) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
      case '"':
        c.bump();
        break;
      case '0':
        if (is_c(kind)) return fail(at, kNulInC);
        c.bump();
        break;
      case 'x': {
        c.bump();
        uint32_t value = 0;
        for (int i = 0; i < 2; ++i) {
          char32_t d = c.peek();
          if (d == kEnd) return fail(at, "numeric character escape is too short");
          if (!is_hex_digit(d)) {
            return fail(c.position(),
                        "invalid character in numeric character escape: `" + describe(d) + "`");
          }
          value = value * 16 + hex_value(d);
          c.bump();
        }
        if (value > 0x7F && !is_bytes(kind) && !is_c(kind)) {
          return fail(at, "out of range hex escape");
        }
        if (value == 0 && is_c(kind)) return fail(at, kNulInC);
        break;
      }
      case 'u': {
        c.bump();
        if (c.peek() != '{') return fail(at, "incorrect unicode escape sequence");
        c.bump();
        if (c.peek() == '_') return fail(c.position(), "invalid start of unicode escape: `_`");
        if (c.peek() == '}') return fail(at, "empty unicode escape");
        uint32_t value = 0;
        int digits = 0;
        for (;;) {
          char32_t d = c.peek();
          if (d == kEnd) return fail(at, "unterminated unicode escape");
          if (d == '}') break;
          if (d == '_') {
            c.bump();
            continue;
          }
          if (!is_hex_digit(d)) {
            return fail(c.position(), "invalid character in unicode escape: `" + describe(d) + "`");
          }
          // Past six digits the value no longer matters: the escape is refused.
          if (++digits <= 6) value = value * 16 + hex_value(d);
          c.bump();
        }
        c.bump();  // '}'
        if (digits > 6) return fail(at, "overlong unicode escape");
        if (is_bytes(kind)) return fail(at, "unicode escape in byte string");
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
          return fail(at, "invalid unicode character escape");
        }
        if (value == 0 && is_c(kind)) return fail(at, kNulInC);
        break;
      }
      case '\n':
      case '\r':
        if (!is_single(kind) && (e == '\n' || c.peek(1) == '\n')) {
          // A line continuation: the line break and the white space after it.
          c.eat_while([](char32_t w) { return w == ' ' || w == '\t' || w == '\n' || w == '\r'; });
          break;
        }
        return fail(at, "unknown character escape: `" + describe(e) + "`");
      case kEnd:
        return fail(at, "unknown character escape: `\\`");
      default:
        return fail(at, "unknown character escape: `" + describe(e) + "`");
    }
  }
  if (is_single(kind) && units == 0) {
    return fail(body_start,
                kind == Quoted::Byte ? "empty byte literal" : "empty character literal");
  }
  if (is_single(kind) && units > 1) {
    return fail(body_start, kind == Quoted::Byte
                                ? "byte literal may only contain one byte"
                                : "character literal may only contain one codepoint");
  }
  return std::nullopt;
}

// A literal's source text as the compiler sees it: the CR of every CR LF
// dropped (the body check has refused any other CR).
std::string literal_text(std::string_view source) {
  std::string text(source);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// ---------------------------------------------------------------------------
// Lexer

char32_t closing_of(char32_t open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

Delimiter delimiter_of(char32_t open) {
  return open == '(' ? Delimiter::Parenthesis : open == '[' ? Delimiter::Bracket : Delimiter::Brace;
}

class Lexer {
 public:
  Lexer(std::string_view text, Position start) : cur_(text, start) {}

  LexResult run() {
    stack_.push_back(Frame{});
    for (;;) {
      if (!skip_trivia()) return std::move(*error_);
      if (cur_.at_end()) break;
      if (!token()) return std::move(*error_);
    }
    if (stack_.size() > 1) {
      const Frame& open = stack_.back();
      return LexError{"unclosed delimiter `" + describe(open.open) + "`",
                      spans_[open.span_index].start};
    }
    return Lexed{std::move(stack_.front().stream), std::move(spans_)};
  }

 private:
  // A group being read; the bottom frame is the top level.
  struct Frame {
    char32_t open = 0;
    TokenStream stream;
    uint32_t span_index = 0;
    uint32_t origin = kNoOrigin;
  };

  bool fail(const Position& at, std::string message) {
    error_ = LexError{std::move(message), at};
    return false;
  }

  Span new_span(const Position& start) {
    spans_.push_back(SourceRange{start, cur_.position()});
    return Span::input(static_cast<uint32_t>(spans_.size() - 1));
  }

  template <class T>
  T numbered(T tree) {
    tree.origin = next_origin_++;
    return tree;
  }

  template <class T>
  void emit(T tree) {
    stack_.back().stream.emplace_back(numbered(std::move(tree)));
  }

  // Whitespace and comments; doc comments become tokens.
  bool skip_trivia() {
    for (;;) {
      char32_t c = cur_.peek();
      if (c == '\r' && cur_.peek(1) != '\n') return fail(cur_.position(), "bare CR not allowed");
      if (is_whitespace(c)) {
        cur_.bump();
      } else if (c == '/' && cur_.peek(1) == '/') {
        if (!line_comment()) return false;
      } else if (c == '/' && cur_.peek(1) == '*') {
        if (!block_comment()) return false;
      } else {
        return true;
      }
    }
  }

  // "//" text | "///" text | "//!" text, up to the end of the line. Four or
  // more slashes make a plain comment.
  bool line_comment() {
    const Position start = cur_.position();
    cur_.bump();
    cur_.bump();
    const bool inner = cur_.peek() == '!';
    const bool doc = inner || (cur_.peek() == '/' && cur_.peek(1) != '/');
    if (doc) cur_.bump();
    const size_t value_start = cur_.offset();
    while (!cur_.at_end()) {
      char32_t c = cur_.peek();
      if (c == '\n') break;
      if (c == '\r') {
        if (cur_.peek(1) == '\n') break;
        if (doc) return fail(cur_.position(), "bare CR not allowed in doc-comment");
      }
      cur_.bump();
    }
    if (doc) emit_doc(start, inner, std::string(cur_.since(value_start)));
    return true;
  }

  // "/*" … "*/", nested; "/**" … "*/" and "/*!" … "*/" are doc comments,
  // except "/**/" and "/***…".
  bool block_comment() {
    const Position start = cur_.position();
    cur_.bump();
    cur_.bump();
    const bool inner = cur_.peek() == '!';
    const bool doc = inner || (cur_.peek() == '*' && cur_.peek(1) != '*' && cur_.peek(1) != '/');
    const size_t value_start = cur_.offset() + (doc ? 1 : 0);
    int depth = 1;
    size_t value_end = 0;
    while (depth > 0) {
      if (cur_.at_end()) {
        return fail(start, doc ? "unterminated block doc-comment" : "unterminated block comment");
      }
      char32_t c = cur_.peek();
      if (c == '/' && cur_.peek(1) == '*') {
        cur_.bump();
        cur_.bump();
        ++depth;
      } else if (c == '*' && cur_.peek(1) == '/') {
        value_end = cur_.offset();
        cur_.bump();
        cur_.bump();
        --depth;
      } else {
        if (doc && c == '\r' && cur_.peek(1) != '\n') {
          return fail(cur_.position(), "bare CR not allowed in block doc-comment");
        }
        cur_.bump();
      }
    }
    if (doc) {
      std::string_view all = cur_.since(start.offset);
      size_t from = value_start - start.offset;
      emit_doc(start, inner, literal_text(all.substr(from, value_end - value_start)));
    }
    return true;
  }

  // A doc comment as the compiler hands it to a derive: `# [doc = "value"]`,
  // or `# ! [doc = "value"]` for an inner one, every token at the comment.
  void emit_doc(const Position& start, bool inner, std::string value) {
    const Span span = new_span(start);
    emit(Punct('#', Spacing::Alone, span));
    if (inner) emit(Punct('!', Spacing::Alone, span));
    Group group(Delimiter::Bracket, {}, span);
    group.origin = next_origin_++;
    group.stream.emplace_back(numbered(Ident("doc", span)));
    group.stream.emplace_back(numbered(Punct('=', Spacing::Alone, span)));
    group.stream.emplace_back(numbered(Literal(string_literal_source(value), span)));
    stack_.back().stream.emplace_back(std::move(group));
  }

  bool token() {
    const Position start = cur_.position();
    const char32_t c = cur_.peek();
    switch (c) {
      case '(':
      case '[':
      case '{':
        return open_group(start);
      case ')':
      case ']':
      case '}':
        return close_group(start);
      case '\'':
        return lifetime_or_char(start);
      case '"':
        cur_.bump();
        return double_quoted(start, Quoted::Str);
      default:
        break;
    }
    if (is_ascii_digit(c)) return number(start);
    if (is_id_start(c)) return ident_or_prefixed_literal(start);
    if (is_punct_char(c)) return punct(start);
    return fail(start, "unknown start of token: " + describe(c));
  }

  bool open_group(const Position& start) {
    Frame frame;
    frame.open = cur_.peek();
    cur_.bump();
    frame.span_index = static_cast<uint32_t>(spans_.size());
    frame.origin = next_origin_++;
    new_span(start);  // its end is set at the closing delimiter
    stack_.push_back(std::move(frame));
    return true;
  }

  bool close_group(const Position& start) {
    const char32_t c = cur_.peek();
    if (stack_.size() == 1) {
      return fail(start, "unexpected closing delimiter `" + describe(c) + "`");
    }
    if (closing_of(stack_.back().open) != c) {
      return fail(start, "mismatched closing delimiter `" + describe(c) + "`");
    }
    cur_.bump();
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    spans_[frame.span_index].end = cur_.position();
    Group group(delimiter_of(frame.open), std::move(frame.stream), Span::input(frame.span_index));
    group.origin = frame.origin;
    stack_.back().stream.emplace_back(std::move(group));
    return true;
  }

  // One punctuation character. It is joint when the next character, with
  // nothing in between, starts another punctuation token; a comment does
  // not count, nor does a lifetime or character literal.
  bool punct(const Position& start) {
    const char ch = static_cast<char>(cur_.peek());
    cur_.bump();
    const char32_t next = cur_.peek();
    bool joint = is_punct_char(next);
    if (next == '/' && (cur_.peek(1) == '/' || cur_.peek(1) == '*')) joint = false;
    emit(Punct(ch, joint ? Spacing::Joint : Spacing::Alone, new_span(start)));
    return true;
  }

  // "r#" ident | "r" raw-string | "b" byte-literal | "br" raw-string
  //   | "c" c-string | "cr" raw-string | ident
  bool ident_or_prefixed_literal(const Position& start) {
    const char32_t c0 = cur_.peek(), c1 = cur_.peek(1), c2 = cur_.peek(2);
    if (c0 == 'r') {
      if (c1 == '#' && is_id_start(c2)) return raw_ident(start);
      if (c1 == '#' || c1 == '"') {
        cur_.bump();
        return raw_string(start, Quoted::RawStr);
      }
    } else if (c0 == 'b' || c0 == 'c') {
      const bool b = c0 == 'b';
      if (b && c1 == '\'') {
        cur_.bump();
        cur_.bump();
        return single_quoted(start, Quoted::Byte);
      }
      if (c1 == '"') {
        cur_.bump();
        cur_.bump();
        return double_quoted(start, b ? Quoted::ByteStr : Quoted::CStr);
      }
      if (c1 == 'r' && (c2 == '#' || c2 == '"')) {
        cur_.bump();
        cur_.bump();
        return raw_string(start, b ? Quoted::RawByteStr : Quoted::RawCStr);
      }
    }
    cur_.bump();
    cur_.eat_while(is_id_continue);
    std::string text(cur_.since(start.offset));
    const char32_t next = cur_.peek();
    if (next == '#' || next == '"' || next == '\'') {
      // Reserved since the 2021 edition for new kinds of literal.
      return fail(start, "prefix `" + text + "` is unknown");
    }
    emit(Ident(std::move(text), new_span(start)));
    return true;
  }

  // "r#" ident
  bool raw_ident(const Position& start) {
    cur_.bump();
    cur_.bump();
    const size_t name_start = cur_.offset();
    cur_.bump();
    cur_.eat_while(is_id_continue);
    std::string name(cur_.since(name_start));
    if (!can_be_raw(name)) {
      return fail(start, "`" + name + "` cannot be a raw identifier");
    }
    emit(Ident(std::move(name), new_span(start), /*raw=*/true));
    return true;
  }

  // "'" ident (a lifetime) | "'" char "'" suffix?
  //
  // As in rustc: `'x'` and `''…` are character literals; otherwise an
  // identifier (or a digit) after the quote makes a lifetime unless a quote
  // follows it, in which case it was a (too long) character literal.
  bool lifetime_or_char(const Position& start) {
    cur_.bump();
    const char32_t first = cur_.peek(), second = cur_.peek(1);
    const bool can_be_lifetime = second != '\'' && (is_id_start(first) || is_ascii_digit(first));
    if (!can_be_lifetime) return single_quoted(start, Quoted::Char);

    const Position name_start = cur_.position();
    bool raw = false;
    if (first == 'r' && second == '#' && is_id_start(cur_.peek(2))) {
      raw = true;
      cur_.bump();
      cur_.bump();
    }
    const size_t name_offset = cur_.offset();
    cur_.bump();
    cur_.eat_while(is_id_continue);
    if (!raw && cur_.peek() == '\'') {
      cur_.bump();
      return finish_quoted(start, Quoted::Char, name_start, cur_.offset() - 1);
    }
    if (is_ascii_digit(first)) return fail(start, "lifetimes cannot start with a number");
    std::string name(cur_.since(name_offset));
    emit(Punct('\'', Spacing::Joint, new_span(start)));
    emit(Ident(std::move(name), new_span(name_start), raw));
    return true;
  }

  // The rest of a character or byte literal, after its opening quote.
  bool single_quoted(const Position& start, Quoted kind) {
    const Position body = cur_.position();
    if (cur_.peek(1) == '\'' && cur_.peek() != '\\') {
      cur_.bump();
      cur_.bump();
      return finish_quoted(start, kind, body, cur_.offset() - 1);
    }
    for (;;) {
      const char32_t c = cur_.peek();
      if (c == '\'') {
        cur_.bump();
        return finish_quoted(start, kind, body, cur_.offset() - 1);
      }
      // Like rustc, give up at what is more likely a comment or the end of
      // the line than part of the literal.
      if (c == kEnd || c == '/' || (c == '\n' && cur_.peek(1) != '\'')) break;
      if (c == '\\') cur_.bump();
      cur_.bump();
    }
    return fail(start, kind == Quoted::Byte ? "unterminated byte constant"
                                            : "unterminated character literal");
  }

  // The rest of a string, byte string or C string, after its opening quote.
  bool double_quoted(const Position& start, Quoted kind) {
    const Position body = cur_.position();
    for (;;) {
      if (cur_.at_end()) {
        return fail(start, kind == Quoted::Str       ? "unterminated double quote string"
                           : kind == Quoted::ByteStr ? "unterminated double quote byte string"
                                                     : "unterminated C string");
      }
      const char32_t c = cur_.peek();
      cur_.bump();
      if (c == '"') return finish_quoted(start, kind, body, cur_.offset() - 1);
      if (c == '\\') cur_.bump();
    }
  }

  // "#"* '"' … '"' "#"*, the same number of `#` on both sides; the cursor is
  // after the prefix (`r`, `br` or `cr`).
  bool raw_string(const Position& start, Quoted kind) {
    size_t hashes = 0;
    while (cur_.peek() == '#') {
      cur_.bump();
      ++hashes;
    }
    if (cur_.peek() != '"') {
      if (cur_.at_end()) return fail(start, "unterminated raw string");
      return fail(cur_.position(),
                  "found invalid character; only `#` is allowed in raw string delimitation: " +
                      describe(cur_.peek()));
    }
    if (hashes > 255) {
      return fail(start,
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
    }
    cur_.bump();
    const Position body = cur_.position();
    for (;;) {
      if (cur_.at_end()) return fail(start, "unterminated raw string");
      const char32_t c = cur_.peek();
      cur_.bump();
      if (c != '"') continue;
      const size_t body_end = cur_.offset() - 1;
      size_t closing = 0;
      while (closing < hashes && cur_.peek() == '#') {
        cur_.bump();
        ++closing;
      }
      if (closing == hashes) return finish_quoted(start, kind, body, body_end);
    }
  }

  // Checks the body (from `body` to the byte offset `body_end`), takes the
  // suffix and emits the literal.
  bool finish_quoted(const Position& start, Quoted kind, const Position& body, size_t body_end) {
    eat_suffix();
    SourceCursor walker = SourceCursor(cur_.since(0), body).up_to(body_end);
    if (auto error = check_body(walker, kind)) {
      error_ = std::move(error);
      return false;
    }
    emit(Literal(literal_text(cur_.since(start.offset)), new_span(start)));
    return true;
  }

  void eat_suffix() {
    if (!is_id_start(cur_.peek())) return;
    cur_.bump();
    cur_.eat_while(is_id_continue);
  }

  // Integer: ("0b" | "0o" | "0x")? digits suffix?
  // Float: digits "." (digits exponent?)? | digits ("." digits)? exponent, then suffix?
  //
  // A "." belongs to the number only when neither another "." (a range) nor
  // an identifier (a field or method) follows it.
  bool number(const Position& start) {
    const char32_t first = cur_.peek();
    cur_.bump();
    int base = 10;
    bool done = false;
    if (first == '0') {
      const char32_t c = cur_.peek();
      if (c == 'b' || c == 'o' || c == 'x') {
        base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
        cur_.bump();
        if (!cur_.eat_digits(base == 16)) return fail(start, "no valid digits found for number");
      } else if (is_ascii_digit(c) || c == '_') {
        cur_.eat_digits(false);
      } else if (c != '.' && c != 'e' && c != 'E') {
        done = true;
      }
    } else {
      cur_.eat_digits(false);
    }
    const size_t digits_end = cur_.offset();
    bool is_float = false;
    if (!done) {
      const char32_t c = cur_.peek();
      if (c == '.' && cur_.peek(1) != '.' && !is_id_start(cur_.peek(1))) {
        cur_.bump();
        is_float = true;
        if (is_ascii_digit(cur_.peek())) {
          cur_.eat_digits(false);
          if ((cur_.peek() == 'e' || cur_.peek() == 'E') && !exponent()) {
            return fail(start, "expected at least one digit in exponent");
          }
        }
      } else if (c == 'e' || c == 'E') {
        is_float = true;
        if (!exponent()) return fail(start, "expected at least one digit in exponent");
      }
    }
    if (is_float && base != 10) {
      return fail(start, std::string(base == 16  ? "hexadecimal"
                                     : base == 8 ? "octal"
                                                 : "binary") +
                             " float literal is not supported");
    }
    if (base == 2 || base == 8) {
      SourceCursor digits = SourceCursor(cur_.since(0), start).up_to(digits_end);
      digits.bump();
      digits.bump();
      for (; !digits.at_end(); digits.bump()) {
        const char32_t d = digits.peek();
        if (d != '_' && d - '0' >= static_cast<char32_t>(base)) {
          return fail(digits.position(),
                      "invalid digit for a base " + std::to_string(base) + " literal");
        }
      }
    }
    eat_suffix();
    emit(Literal(std::string(cur_.since(start.offset)), new_span(start)));
    return true;
  }

  // ("e" | "E") ("+" | "-")? digits; false when there are no digits.
  bool exponent() {
    cur_.bump();
    if (cur_.peek() == '+' || cur_.peek() == '-') cur_.bump();
    return cur_.eat_digits(false);
  }

  SourceCursor cur_;
  std::vector<Frame> stack_;
  std::vector<SourceRange> spans_;
  uint32_t next_origin_ = 0;
  std::optional<LexError> error_;
};

}  // namespace

LexResult lex(std::string_view source) {
  const size_t valid = zintel::utf8_prefix(source_str(source));
  if (valid < source.size()) {
    SourceCursor c(source.substr(0, valid), Position{});
    while (!c.at_end()) c.bump();
    return LexError{"stream did not contain valid UTF-8", c.position()};
  }
  Position start;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") start.offset = 3;
  return Lexer(source, start).run();
}

}  // namespace zintel::host
