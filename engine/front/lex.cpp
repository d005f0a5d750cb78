#include "front/lex.h"

#include <cstring>

#include "front/tokens.h"

namespace zintel {
namespace {

// The class of a keyword, as keyword_class() gives it; 0 for any other word.
constexpr char kStrict = 's';
constexpr char kPathKeyword = 'p';   // strict: `self`, `Self`, `super`, `crate`
constexpr char kValue = 'v';         // strict, but an identifier's place: `true`, `false`
constexpr char kStrict2018 = 'e';    // strict from 2018 on: `async`, `await`, `dyn`
constexpr char kReserved = 'r';      // reserved for later use
constexpr char kReserved2018 = 'y';  // reserved from 2018 on: `try`

// Every keyword with its class: the words of length n in the list n - 2,
// in byte order, one space apart, each followed by `:` and its class. A
// word is compared only with those of its own length up to the first that
// starts with a later byte, and most fail on the first byte.
char keyword_class(Str word) {
  static constexpr const char* kByLength[] = {
      "as:s do:r fn:s if:s in:s",
      "box:r dyn:e for:s let:s mod:s mut:s pub:s ref:s try:y use:s",
      "Self:p else:s enum:s impl:s loop:s move:s priv:r self:p true:v type:s",
      "async:e await:e break:s const:s crate:p false:v final:r macro:r match:s super:p "
      "trait:s where:s while:s yield:r",
      "become:r extern:s return:s static:s struct:s typeof:r unsafe:s",
      "unsized:r virtual:r",
      "abstract:r continue:s override:r",
  };
  const uint32_t n = word.size;
  // Every keyword ends in a lowercase letter; `u32` or `T1` is no keyword.
  if (n < 2 || n > 8 || word.data[n - 1] < 'a') return 0;
  for (const char* k = kByLength[n - 2];; k += n + 3) {
    if (k[0] == word.data[0] && std::memcmp(k, word.data, n) == 0) return k[n + 1];
    if (k[0] > word.data[0] || k[n + 2] == '\0') return 0;
  }
}

#include "front/unicode_tables.inc"

// A hex digit of the tables' own: `0`-`9` and `A`-`F`.
uint32_t table_digit(char c) { return static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10); }

// Whether one of the ranges of `table` holds `code`: a binary search over
// the table's records, twelve hex digits each, the first code and the last.
bool in_table(const char* table, uint32_t size, uint32_t code) {
  uint32_t lo = 0;
  uint32_t hi = size / 12;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    uint32_t first = 0;
    uint32_t last = 0;
    for (uint32_t i = 0; i < 6; ++i) {
      first = first * 16 + table_digit(table[12 * mid + i]);
      last = last * 16 + table_digit(table[12 * mid + 6 + i]);
    }
    if (code < first) {
      hi = mid;
    } else if (code > last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

#define ZINTEL_IN(table, code) in_table(table, sizeof table - 1, code)

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A suffix is an identifier glued to the closing quote; anything else left
// over means the text was not one literal.
bool is_suffix(const char* p, const char* end) {
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80 && !is_xid_continue(c)) return false;
  }
  return true;
}

// The escapes of one character after the backslash, and the characters they
// stand for; a literal the engine writes uses all but the last (Rust's
// Debug formatting writes `'` as itself in a string).
constexpr char kEscape[] = {'"', '\\', 'n', 'r', 't', '0', '\''};
constexpr char kEscaped[] = {'"', '\\', '\n', '\r', '\t', '\0', '\''};

// "…" with escapes: `p` after the opening quote. The value is never longer
// than the text.
bool cooked(const char* p, const char* end, Arena& arena, Str& value) {
  char* out = arena.alloc<char>(static_cast<size_t>(end - p) + 1);
  if (out == nullptr) return false;
  char* o = out;
  while (p < end) {
    char c = *p++;
    if (c == '"') {
      if (!is_suffix(p, end)) return false;
      value = Str{out, static_cast<uint32_t>(o - out)};
      return true;
    }
    if (c != '\\') {
      *o++ = c;
      continue;
    }
    if (p == end) return false;
    char e = *p++;
    if (const void* one = std::memchr(kEscape, e, sizeof kEscape)) {
      *o++ = kEscaped[static_cast<const char*>(one) - kEscape];
      continue;
    }
    switch (e) {
      case 'x': {
        if (end - p < 2) return false;
        int hi = hex_digit(p[0]);
        int lo = hex_digit(p[1]);
        if (hi < 0 || lo < 0 || hi > 7) return false;
        *o++ = static_cast<char>(hi * 16 + lo);
        p += 2;
        break;
      }
      case 'u': {
        if (p == end || *p != '{') return false;
        ++p;
        uint32_t code = 0;
        int digits = 0;
        for (; p < end && *p != '}'; ++p) {
          if (*p == '_' && digits > 0) continue;
          int d = hex_digit(*p);
          if (d < 0 || ++digits > 6) return false;
          code = code * 16 + static_cast<uint32_t>(d);
        }
        if (p == end || digits == 0) return false;
        ++p;  // '}'
        uint32_t n = encode_utf8(code, o);
        if (n == 0) return false;
        o += n;
        break;
      }
      case '\r':
        if (p == end || *p != '\n') return false;
        [[fallthrough]];
      case '\n':
        // A line continuation: the line break and the white space after it.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        break;
      default:
        return false;
    }
  }
  return false;  // no closing quote
}

// r#"…"#: `p` after the `r`; the value is the text between the quotes.
bool raw(const char* p, const char* end, Str& value) {
  uint32_t hashes = 0;
  while (p < end && *p == '#') ++p, ++hashes;
  if (p == end || *p != '"') return false;
  const char* begin = ++p;
  // Each quote in turn, found by memchr: a call per quote, not per byte.
  for (; (p = static_cast<const char*>(std::memchr(p, '"', end - p))); ++p) {
    if (static_cast<uint32_t>(end - p - 1) < hashes) continue;
    uint32_t h = 0;
    while (h < hashes && p[1 + h] == '#') ++h;
    if (h < hashes) continue;
    if (!is_suffix(p + 1 + hashes, end)) return false;
    value = Str{begin, static_cast<uint32_t>(p - begin)};
    return true;
  }
  return false;
}

}  // namespace

// ---- Keywords

bool is_strict_keyword(Str word) {
  char c = keyword_class(word);
  return c == kStrict || c == kPathKeyword || c == kValue || c == kStrict2018;
}

bool is_reserved_keyword(Str word) {
  char c = keyword_class(word);
  return c == kReserved || c == kReserved2018;
}

bool is_keyword(Str word) {
  char c = keyword_class(word);
  return c != 0 && c != kValue;
}

bool is_2018_keyword(Str word) {
  char c = keyword_class(word);
  return c == kStrict2018 || c == kReserved2018;
}

bool is_path_keyword(Str word) { return keyword_class(word) == kPathKeyword; }

Word word_of(Str text) {
  if (text.size == 1) return text.data[0] == '_' ? Word::Reserved : Word::Name;
  switch (keyword_class(text)) {
    case kStrict:
    case kReserved:
      return Word::Reserved;
    case kPathKeyword:
      return Word::PathKeyword;
    default:
      return Word::Name;
  }
}

bool can_be_raw(Str word) { return !(word == "_") && !is_path_keyword(word); }

// ---- Punctuation

bool is_punct_char(uint8_t c) {
  // `=<>!~+-*/%^&|@.,;:#$?'` as a bit set of the bytes below 128.
  static constexpr uint32_t kBits[4] = {0, 0xFC00FCFAu, 0x40000001u, 0x50000000u};
  return c < 0x80 && ((kBits[c >> 5] >> (c & 31)) & 1) != 0;
}

// ---- UTF-8

uint32_t decode_utf8(Str text, uint32_t at, uint32_t& len) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data) + at;
  const uint8_t c = p[0];
  len = 1;
  if (c < 0x80) return c;
  const uint32_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || text.size - at < n) return kNotUtf8;
  uint32_t code = c & (0x7Fu >> n);
  for (uint32_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return kNotUtf8;
    code = (code << 6) | (p[k] & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMin[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return kNotUtf8;
  len = n;
  return code;
}

uint32_t encode_utf8(uint32_t code, char out[4]) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  uint32_t n = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (uint32_t k = n - 1; k > 0; --k) {
    out[k] = static_cast<char>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  out[0] = static_cast<char>(kLead[n] | code);
  return n;
}

uint32_t utf8_prefix(Str text) {
  uint32_t i = 0;
  while (i < text.size) {
    // Nearly every text is ASCII throughout.
    if (static_cast<uint8_t>(text.data[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t len;
    if (decode_utf8(text, i, len) == kNotUtf8) break;
    i += len;
  }
  return i;
}

bool is_utf8(Str text) { return utf8_prefix(text) == text.size; }

// ---- Unicode properties

bool is_xid_start(uint32_t code) {
  if (code < 0x80) return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  return ZINTEL_IN(kXidStart, code);
}

bool is_xid_continue(uint32_t code) {
  if (code < 0x80) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           (code >= '0' && code <= '9') || code == '_';
  }
  return ZINTEL_IN(kXidContinue, code);
}

bool is_printable(uint32_t code) {
  if (code < 0x80) return code >= 0x20 && code < 0x7F;
  return !ZINTEL_IN(kNotPrintable, code);
}

bool is_grapheme_extend(uint32_t code) { return code >= 0x300 && ZINTEL_IN(kGraphemeExtend, code); }

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_pattern_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

Str trim_white_space(Str text) {
  uint32_t begin = 0;
  while (begin < text.size) {
    uint32_t len;
    if (!is_white_space(decode_utf8(text, begin, len))) break;
    begin += len;
  }
  uint32_t end = text.size;
  while (end > begin) {
    // The character that ends at end - 1: back over continuation bytes (a
    // run longer than a character's decodes to no character that ends there).
    uint32_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text.data[start]) & 0xC0) == 0x80) --start;
    uint32_t len;
    uint32_t code = decode_utf8(text, start, len);
    if (start + len != end || !is_white_space(code)) break;
    end = start;
  }
  return Str{text.data + begin, end - begin};
}

// ---- Escapes

bool cook_string(Str source, Arena& arena, Str& value) {
  const char* p = source.data;
  const char* end = p + source.size;
  if (source.size != 0 && p[0] == '"') return cooked(p + 1, end, arena, value);
  if (source.size >= 2 && p[0] == 'r' && (p[1] == '"' || p[1] == '#'))
    return raw(p + 1, end, value);
  return false;
}

Str string_literal_source(Str value, Arena& arena) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The longest escape, `\u{10ffff}`, stands for four bytes, and none for
  // one byte is longer than six (`\u{7f}`): the text fits 2 + 6 per byte.
  const size_t room = 2 + size_t{6} * value.size;
  char* out = arena.alloc<char>(room);
  if (out == nullptr) return Str{nullptr, 0};
  char* o = out;
  *o++ = '"';
  uint32_t i = 0;
  while (i < value.size) {
    auto byte = static_cast<uint8_t>(value.data[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      *o++ = static_cast<char>(byte);
      ++i;
      continue;
    }
    uint32_t len;
    uint32_t code = decode_utf8(value, i, len);
    // The code is one byte when it has an escape of one character.
    const void* one = code < 0x80 ? std::memchr(kEscaped, static_cast<int>(code), 6) : nullptr;
    // As Rust's Debug formatting writes a string: what does not print
    // (controls, the text-direction marks that rustc rejects in a literal,
    // zero-width and other format characters, separators, private-use and
    // unassigned code points) becomes an escape, and so does a combining
    // mark that would join the opening quote. Bytes that are not UTF-8
    // cannot be escaped and are kept.
    if (one == nullptr &&
        (code == kNotUtf8 || (is_printable(code) && (i != 0 || !is_grapheme_extend(code))))) {
      std::memcpy(o, value.data + i, len);
      o += len;
      i += len;
      continue;
    }
    *o++ = '\\';
    if (one != nullptr) {
      *o++ = kEscape[static_cast<const char*>(one) - kEscaped];
    } else {
      *o++ = 'u';
      *o++ = '{';
      bool digits = false;
      for (int shift = 20; shift >= 0; shift -= 4) {
        uint32_t digit = (code >> shift) & 0xF;
        if (digit != 0 || digits || shift == 0) {
          *o++ = kHex[digit];
          digits = true;
        }
      }
      *o++ = '}';
    }
    i += len;
  }
  *o++ = '"';
  const auto used = static_cast<size_t>(o - out);
  arena.shrink(out, room, used);
  return Str{out, static_cast<uint32_t>(used)};
}

#undef ZINTEL_IN

}  // namespace zintel
