// TEMPORARY: the lexical facts the derive needs that front/lex.h does not
// have yet, over the old engine's. Goes when front/lex.h has them.
#pragma once

#include <cstdint>

#include "base/arena.h"
#include "base/str.h"
#include "front/lex.h"

namespace zintel::v2 {
uint32_t decode_utf8(Str text, uint32_t at, uint32_t& len);
bool is_xid_start(uint32_t code);
bool is_xid_continue(uint32_t code);
bool is_white_space(uint32_t code);
Str trim_white_space(Str text);
bool cook_string(Str source, Arena& arena, Str& value);
Str string_literal_source(Str value, Arena& arena);
}  // namespace zintel::v2
