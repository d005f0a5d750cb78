// The macro entry: item tokens in, expansion or compile-error tokens out.
#pragma once

#include "platform/error.h"
#include "platform/token.h"

namespace zintel {

// What becomes of an abandoned expansion (a malformed attribute, say).
enum class Aborts {
  kPanic,         // Panic is thrown, for the caller to report
  kCompileError,  // a compile error with its message at the call site
};

// Parses `input` as one struct, enum or union item and expands it. Parse
// and expansion errors come back as `::core::compile_error!` tokens; an
// abandoned expansion as `aborts` says.
TokenStream derive_error(const TokenStream& input, Aborts aborts = Aborts::kPanic);

// `::core::compile_error!{"…"}` for every message of `error`, in order.
TokenStream to_compile_error(const Error& error);

}  // namespace zintel
