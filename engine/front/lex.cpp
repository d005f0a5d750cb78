#include "front/lex.h"

#include <cstring>

namespace zintel::v2 {

bool is_keyword(Str word) {
  // By length, from 2 to 8 bytes, each list the words of that length one
  // space apart: a word is compared only with those of its own length, and
  // most identifiers fail on the first byte.
  static constexpr const char* kByLength[] = {
      "as do fn if in",
      "box dyn for let mod mut pub ref try use",
      "else enum impl loop move priv self Self type",
      "async await break const crate final macro match super trait where while yield",
      "become extern return static struct typeof unsafe",
      "unsized virtual",
      "abstract continue override",
  };
  const uint32_t n = word.size;
  if (n < 2 || n > 8) return false;
  const char* w = word.data;
  for (const char* k = kByLength[n - 2];; k += n + 1) {
    if (k[0] == w[0] && std::memcmp(k, w, n) == 0) return true;
    if (k[n] == '\0') return false;
  }
}

bool is_2018_keyword(Str word) {
  return word == "async" || word == "await" || word == "dyn" || word == "try";
}

bool is_path_keyword(Str word) {
  return word == "self" || word == "Self" || word == "super" || word == "crate";
}

bool can_be_raw(Str word) { return !(word == "_") && !is_path_keyword(word); }

bool is_punct_char(uint8_t c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
    case '\'':
      return true;
    default:
      return false;
  }
}

bool is_utf8(Str s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data);
  const uint32_t n = s.size;
  uint32_t i = 0;
  while (i < n) {
    // Nearly every text is ASCII throughout.
    while (i < n && p[i] < 0x80) ++i;
    if (i == n) break;
    const uint8_t c = p[i];
    uint32_t extra = 0;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (uint32_t k = 1; k <= extra; ++k) {
      const uint8_t b = p[i + k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace zintel::v2
