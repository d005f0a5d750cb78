// The derive: an item's tokens in, its expansion out.
#pragma once

#include "base/arena.h"
#include "base/fail.h"
#include "front/tokens.h"

namespace zintel {

class Out;

// Writes the expansion of the item `tokens` holds into `out`: the Display
// implementation, or the compile error of the item's failure (a parse error
// or an error in a message; an abort too when `aborts_as_errors`, at the
// call site). Otherwise false, with nothing written: the failure is an
// abort (kind Panic, its text the panic message) or Internal.
bool derive(Tokens tokens, bool aborts_as_errors, Arena& arena, Out& out, Failure& fail);

}  // namespace zintel
