// Generation of the `Display` implementation: the driver, the struct and
// enum generators, and the where clause that asks `Display` of every type
// parameter that has no trait bound.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/syntax.h"

namespace zintel {

// The whole output for one item: the implementation wrapped in
// `const _: () = { … };`, or the first error met.
Result<TokenStream> derive(const syntax::DeriveInput& item);

// Tokens emitted ahead of every implementation inside the wrapper; none.
TokenStream specialization();

Result<TokenStream> impl_struct(const syntax::DeriveInput& item, const syntax::DataStruct& data);
Result<TokenStream> impl_enum(const syntax::DeriveInput& item, const syntax::DataEnum& data);

// --- where clause ---------------------------------------------------------

// The implementation's where clause: the item's own (or a new one) extended
// so that every type parameter without a trait bound must implement
// `::core::fmt::Display`. Nothing when that leaves no predicate.
void print_where_clause(const syntax::Generics& generics, TokenStream& out);

// `::a::b::c` (or `a::b::c` when `local`), each `::` with its first `:` at
// the call site and its second at the mixed site.
syntax::Path join_paths(std::initializer_list<std::string_view> name_segments, bool local);

}  // namespace zintel
