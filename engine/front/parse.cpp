// The item grammar over the flat token array.
#include "front/item.h"

namespace zintel::v2 {

uint32_t next_tree(Tokens tokens, uint32_t at, uint32_t end) {
  while (at < end && tokens.data[at].end > end) ++at;
  return at;
}

bool Attribute::path_is(Tokens tokens, const char* name) const {
  uint32_t found = kNone;
  for (uint32_t i = path.begin; i < path.end; ++i) {
    if (is_invisible(tokens.data[i])) continue;
    if (found != kNone) return false;
    found = i;
  }
  if (found == kNone) return false;
  const Token& t = tokens.data[found];
  return t.kind == TokenKind::Ident && t.bits == 0 && t.text == name;
}

}  // namespace zintel::v2
