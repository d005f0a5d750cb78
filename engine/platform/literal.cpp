#include "platform/literal.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/unicode.h"

namespace zintel {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_ident_continue_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A suffix is an identifier glued to the closing quote; anything else left
// over means the text was not one literal.
bool is_suffix(std::string_view rest) {
  for (char c : rest) {
    if (!is_ident_continue_ascii(c)) return false;
  }
  return true;
}

// "…" with escapes. `s` starts after the opening quote.
std::optional<std::string> cooked_value(std::string_view s) {
  // Escapes only shorten the text, and the text between them is copied a
  // run at a time.
  const char* p = s.data();
  const size_t n = s.size();
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    // The run ends at the next quote or backslash, found by memchr.
    size_t run = i;
    const void* quote = std::memchr(p + i, '"', n - i);
    i = quote ? static_cast<const char*>(quote) - p : n;
    if (const void* slash = std::memchr(p + run, '\\', i - run)) {
      i = static_cast<const char*>(slash) - p;
    }
    out.append(p + run, i - run);
    if (i == n) break;
    if (p[i] == '"') {
      if (!is_suffix(s.substr(i + 1))) return std::nullopt;
      return std::optional<std::string>(std::move(out));
    }
    if (++i >= n) return std::nullopt;
    char e = p[i++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case '0':
        out += '\0';
        break;
      case '\'':
        out += '\'';
        break;
      case '"':
        out += '"';
        break;
      case 'x': {
        if (i + 2 > n) return std::nullopt;
        int hi = hex_digit(p[i]), lo = hex_digit(p[i + 1]);
        if (hi < 0 || lo < 0 || hi > 7) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= n || p[i] != '{') return std::nullopt;
        ++i;
        uint32_t value = 0;
        int digits = 0;
        while (i < n && p[i] != '}') {
          if (p[i] == '_' && digits > 0) {
            ++i;
            continue;
          }
          int d = hex_digit(p[i]);
          if (d < 0 || ++digits > 6) return std::nullopt;
          value = value * 16 + static_cast<uint32_t>(d);
          ++i;
        }
        if (i >= n || digits == 0) return std::nullopt;
        ++i;  // '}'
        if (!append_utf8(value, out)) return std::nullopt;
        break;
      }
      case '\n':
      case '\r':
        // Line continuation: the newline and the white space after it vanish.
        if (e == '\r' && (i >= n || p[i] != '\n')) return std::nullopt;
        while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

// r#"…"#. `s` starts after the `r`.
std::optional<std::string> raw_value(std::string_view s) {
  size_t hashes = 0;
  while (hashes < s.size() && s[hashes] == '#') ++hashes;
  if (hashes >= s.size() || s[hashes] != '"') return std::nullopt;
  std::string closing = "\"" + std::string(hashes, '#');
  size_t begin = hashes + 1;
  size_t end = s.find(closing, begin);
  if (end == std::string_view::npos) return std::nullopt;
  if (!is_suffix(s.substr(end + closing.size()))) return std::nullopt;
  return std::string(s.substr(begin, end - begin));
}

}  // namespace

std::optional<std::string> string_literal_value(std::string_view source) {
  if (!source.empty() && source[0] == '"') return cooked_value(source.substr(1));
  if (source.size() >= 2 && source[0] == 'r' && (source[1] == '"' || source[1] == '#')) {
    return raw_value(source.substr(1));
  }
  return std::nullopt;
}

std::string string_literal_source(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* p = value.data();
  const size_t n = value.size();
  std::string out;
  out.reserve(n + 2);
  out += '"';
  // Text written as is is copied a run at a time: `run` is where the
  // current one starts.
  size_t run = 0;
  size_t i = 0;
  while (i < n) {
    auto byte = static_cast<unsigned char>(p[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      ++i;
      continue;
    }
    size_t len;
    uint32_t code = decode_utf8(value, i, len);
    const char* escape = nullptr;
    switch (code) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\0':
        escape = "\\0";
        break;
      default:
        // As Rust's Debug formatting writes a string: what does not print
        // (controls, the text-direction marks that rustc rejects in a
        // literal, zero-width and other format characters, separators,
        // private-use and unassigned code points) becomes an escape, and so
        // does a combining mark that would join the opening quote. Bytes
        // that are not UTF-8 cannot be escaped and are kept.
        if (code == 0xFFFFFFFF || (is_printable(code) && (i != 0 || !is_grapheme_extend(code)))) {
          i += len;
          continue;
        }
    }
    out.append(p + run, i - run);
    if (escape != nullptr) {
      out.append(escape, 2);
    } else {
      out += "\\u{";
      bool digits = false;
      for (int shift = 20; shift >= 0; shift -= 4) {
        uint32_t digit = (code >> shift) & 0xF;
        if (digit != 0 || digits || shift == 0) {
          out += kHex[digit];
          digits = true;
        }
      }
      out += '}';
    }
    i += len;
    run = i;
  }
  out.append(p + run, n - run);
  out += '"';
  return out;
}

}  // namespace zintel
