// The old engine's names for the lexical facts of front/lex.h, until it goes.
#include "platform/unicode.h"

#include "front/lex.h"

namespace zintel {
namespace {

// Borrows the bytes without copying. The size is cut to 32 bits, so a text must be shorter than 4
// GiB.
v2::Str unicode_str(std::string_view s) {
  return v2::Str{s.data(), static_cast<uint32_t>(s.size())};
}

}  // namespace

uint32_t decode_utf8(std::string_view text, size_t i, size_t& len) {
  // The length comes back as 32 bits and is widened into the caller's size_t.
  uint32_t n;
  uint32_t code = v2::decode_utf8(unicode_str(text), static_cast<uint32_t>(i), n);
  len = n;
  return code;
}

bool is_xid_start(uint32_t code) { return v2::is_xid_start(code); }
bool is_xid_continue(uint32_t code) { return v2::is_xid_continue(code); }
bool is_printable(uint32_t code) { return v2::is_printable(code); }
bool is_grapheme_extend(uint32_t code) { return v2::is_grapheme_extend(code); }
bool is_white_space(uint32_t code) { return v2::is_white_space(code); }

bool append_utf8(uint32_t code, std::string& out) {
  char bytes[4];
  uint32_t n = v2::encode_utf8(code, bytes);
  // A count of zero leaves `out` unchanged and gives false; U+00E9 appends two bytes and gives
  // true.
  out.append(bytes, n);
  return n != 0;
}

std::string_view trim_white_space(std::string_view text) {
  v2::Str t = v2::trim_white_space(unicode_str(text));
  // The result owns nothing, so the text's bytes must outlive it.
  return std::string_view(t.data, t.size);
}

}  // namespace zintel
