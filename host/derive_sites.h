// Where a source file asks for `#[derive(Display)]`.
//
// The file's tokens are searched the way a reader skims them: at the top
// level, inside inline `mod` blocks, and inside every other group (function
// bodies, the blocks within them, `impl` blocks, …) except the arguments of
// a macro invocation and the body of a `macro_rules!` definition, whose
// tokens are not items until the macro is expanded.
//
// Nothing is resolved or evaluated: a `Display` from another crate matches
// too, `#[cfg(…)]` keeps no item out, and a derive written inside
// `#[cfg_attr(…, derive(…))]` is not seen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/tree.h"

namespace zintel::host {

struct DeriveSite {
  // The item's tokens from its first outer attribute (doc comments count)
  // through its last token; empty when the derive stands on something that
  // is not a struct, enum or union.
  TokenStream item;
  // The item's name, without `r#`; empty with `item`.
  std::string name;
  // The `Display` in the derive list, where rustc points at a failed derive.
  Span display;
  // The first and the last token of the item (of the attributes alone when
  // there is no item): where it lies in the file.
  Span first;
  Span last;
};

// Every site in `file`, in the order of the file.
std::vector<DeriveSite> find_derive_sites(const TokenStream& file);

// True for `#[derive…]`: an attribute whose path is the single identifier
// `derive` (the bracket group's first token, not followed by `::`).
bool is_derive_attribute(const Group& brackets);

// The item without its `#[derive(…)]` attributes, as the compiler hands it to
// a derive. Only the attributes in front of the item are looked at; inner
// attributes (`#![…]`) stay, for the parser to refuse.
TokenStream strip_derive_attributes(TokenStream item);

}  // namespace zintel::host
