// TEMPORARY: see lex_bridge.h.
#include "derive/lex_bridge.h"

#include "platform/literal.h"
#include "platform/unicode.h"

namespace zintel::v2 {
namespace {
// Puts the old engine's lexical functions behind the v2 signatures. Each wrapper turns a Str into
// a string_view, calls the function of the same name in the outer namespace, and narrows sizes to
// 32 bits. Strings the old engine returns by value are copied into the caller's arena.
std::string_view view(Str s) { return std::string_view(s.data, s.size); }
Str keep(const std::string& s, Arena& arena) {
  return arena.copy(Str{s.data(), static_cast<uint32_t>(s.size())});
}
}  // namespace
uint32_t decode_utf8(Str text, uint32_t at, uint32_t& len) {
  size_t l;
  uint32_t c = zintel::decode_utf8(view(text), at, l);
  len = static_cast<uint32_t>(l);
  return c;
}
bool is_xid_start(uint32_t code) { return zintel::is_xid_start(code); }
bool is_xid_continue(uint32_t code) { return zintel::is_xid_continue(code); }
bool is_white_space(uint32_t code) { return zintel::is_white_space(code); }
Str trim_white_space(Str text) {
  std::string_view t = zintel::trim_white_space(view(text));
  return Str{t.data(), static_cast<uint32_t>(t.size())};
}
bool cook_string(Str source, Arena& arena, Str& value) {
  auto v = zintel::string_literal_value(view(source));
  if (!v) return false;
  // The decoded string dies with this call, so its bytes move to the arena first.
  value = keep(*v, arena);
  return value.data != nullptr;
}
Str string_literal_source(Str value, Arena& arena) {
  return keep(zintel::string_literal_source(view(value)), arena);
}
}  // namespace zintel::v2
