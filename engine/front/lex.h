// The lexical facts of Rust that the engine, the boundary and the host
// share: one home for each, so that no two copies can disagree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/str.h"

namespace zintel::v2 {

// The strict and reserved keywords of the 2018 and 2021 editions, the path
// keywords among them; not `_`, `true`, `false`, nor the 2024 edition's `gen`.
bool is_keyword(Str word);
// The keywords the 2018 edition added, `async`, `await`, `dyn` and `try`:
// identifiers in 2015 code.
bool is_2018_keyword(Str word);
// The keywords that may stand in a path: `self`, `Self`, `super`, `crate`.
bool is_path_keyword(Str word);
// Whether `r#word` is an identifier: everything but `_` and the path keywords.
bool can_be_raw(Str word);

// The characters the compiler accepts as punctuation.
bool is_punct_char(uint8_t c);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(Str s);

}  // namespace zintel::v2
