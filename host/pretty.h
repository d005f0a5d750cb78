// Rust source text of the tokens a derive returns, laid out as rustfmt
// would lay them out: an attribute or a statement a line, blocks indented by
// four spaces, a where clause with one predicate a line, and rustfmt's
// widths for breaking a pattern or a macro call over several lines (100
// columns in all, 60 for a call's arguments, 18 for a struct pattern's
// fields).
//
// The layout knows the shapes the derive generates (the `const _` block, an
// impl with its where clause, `fn`, `let`, `match` arms, macro calls).
// Anything else is still printed as valid Rust with rustfmt's spacing, one
// statement a line, even where rustfmt would break it differently.
#pragma once

#include <string>

#include "host/tree.h"

namespace zintel::host {

// `stream` as statements or items, every line starting with `indent`; each
// line ends with a line break.
std::string format_rust(const TokenStream& stream, const std::string& indent = "");

// `stream` on one line, with rustfmt's spacing between tokens.
std::string format_inline(const TokenStream& stream);

}  // namespace zintel::host
