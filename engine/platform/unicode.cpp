#include "platform/unicode.h"

namespace zintel {
namespace {

struct CodeRange {
  uint32_t first;
  uint32_t last;
};

#include "platform/unicode_tables.inc"

template <size_t N>
bool in_table(const CodeRange (&table)[N], uint32_t code) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (code < table[mid].first) {
      hi = mid;
    } else if (code > table[mid].last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

// Length in bytes of the character that ends at `text[end - 1]`, or 0.
size_t last_char_len(std::string_view text, size_t end) {
  size_t start = end;
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  return end - start;
}

}  // namespace

const char* const kUnicodeVersionOfTables = kUnicodeVersion;

uint32_t decode_utf8(std::string_view text, size_t i, size_t& len) {
  auto c = static_cast<unsigned char>(text[i]);
  len = 1;
  if (c < 0x80) return c;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > text.size()) return 0xFFFFFFFF;
  uint32_t code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto cont = static_cast<unsigned char>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return 0xFFFFFFFF;
    code = (code << 6) | (cont & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMin[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0xFFFFFFFF;
  len = n;
  return code;
}

bool is_xid_start(uint32_t code) {
  if (code < 0x80) return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  return in_table(kXidStart, code);
}

bool is_xid_continue(uint32_t code) {
  if (code < 0x80) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           (code >= '0' && code <= '9') || code == '_';
  }
  return in_table(kXidContinue, code);
}

bool is_printable(uint32_t code) {
  if (code < 0x80) return code >= 0x20 && code < 0x7F;
  return !in_table(kNotPrintable, code);
}

bool is_grapheme_extend(uint32_t code) { return code >= 0x300 && in_table(kGraphemeExtend, code); }

bool append_utf8(uint32_t code, std::string& out) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return true;
}

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len;
    if (!is_white_space(decode_utf8(text, begin, len))) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t len = last_char_len(text, end);
    size_t got;
    uint32_t code = decode_utf8(text, end - len, got);
    if (got != len || !is_white_space(code)) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

}  // namespace zintel
