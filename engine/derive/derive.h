// The derive: an item's tokens in, its expansion out.
#pragma once

#include "base/arena.h"
#include "base/fail.h"
#include "front/tokens.h"

namespace zintel {

class Out;

// What becomes of an abort: the derive's panic, or a compile error at the
// call site (the crate built with `panic = "abort"`) or at the tokens it is
// about (zintel-expand --check).
enum class Aborts : uint8_t { Panic, AtCallSite, Located };

// Writes the expansion of the item `tokens` holds into `out`: the Display
// implementation, or the compile error of the item's failure (a parse error
// or an error in a message; an abort too but under Aborts::Panic).
// Otherwise false, with nothing written: the failure is an abort (kind
// Panic, its text the panic message) or Internal.
bool derive(Tokens tokens, Aborts aborts, Arena& arena, Out& out, Failure& fail);

}  // namespace zintel
