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

// Type parameter name -> its trait bounds, from its own bound list and from
// the where predicates that name it alone.
struct TraitConstraints {
  std::string name;  // the key: the identifier as written, `r#` included
  Ident ident;
  std::vector<syntax::TypeParamBound> bounds;
};
// One entry per name, in ascending order of the name's bytes. A handful of
// parameters is the rule, so a sorted vector serves as the map.
using ConstraintMap = std::vector<TraitConstraints>;

// The item's where clause (or a new empty one) extended so that every type
// parameter without a trait bound must implement `::core::fmt::Display`.
syntax::WhereClause generate_where_clause(const syntax::Generics& generics,
                                          const syntax::WhereClause* where_clause);

syntax::WhereClause new_empty_where_clause();

ConstraintMap extract_trait_constraints_from_source(
    const syntax::WhereClause& where_clause,
    const std::vector<const syntax::TypeParam*>& type_params);

void ensure_where_clause_has_display_for_all_unconstrained_members(
    syntax::WhereClause& where_clause, const std::vector<const syntax::TypeParam*>& type_params);

void ensure_display_in_where_clause_for_type(syntax::WhereClause& where_clause, Ident ident);

syntax::TypePredicate new_empty_where_type_predicate(Ident ident);

void add_display_constraint_to_type_predicate(syntax::TypePredicate& predicate);

void append_where_clause_type_predicate(syntax::WhereClause& where_clause,
                                        syntax::TypePredicate predicate);

// `::a::b::c` (or `a::b::c` when `local`), each `::` with its first `:` at
// the call site and its second at the mixed site.
syntax::Path join_paths(std::initializer_list<std::string_view> name_segments, bool local);

}  // namespace zintel
