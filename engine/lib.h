// The macro entry: item tokens in, expansion or compile-error tokens out.
#pragma once

#include "platform/error.h"
#include "platform/token.h"

namespace zintel {

// Parses `input` as one struct, enum or union item and expands it. Parse
// and expansion errors come back as `::core::compile_error!` tokens; a
// malformed attribute throws Panic, which the caller reports.
TokenStream derive_error(const TokenStream& input);

// `::core::compile_error!{"…"}` for every message of `error`, in order.
TokenStream to_compile_error(const Error& error);

}  // namespace zintel
