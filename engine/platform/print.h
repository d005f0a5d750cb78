// Printing syntax back to tokens. Every token of the input comes out as the
// copy the node holds; tokens added in printing bear the call-site span.
#pragma once

#include "platform/syntax.h"

namespace zintel::syntax {

void print(const Attribute& attr, TokenStream& out);
void print(const Attributes& attrs, TokenStream& out);
void print(const Path& path, TokenStream& out);
void print(const Type& type, TokenStream& out);
void print(const Bounds& bounds, TokenStream& out);
void print(const WherePredicate& predicate, TokenStream& out);
void print(const Fields& fields, TokenStream& out);
void print(const Variant& variant, TokenStream& out);
void print(const DeriveInput& item, TokenStream& out);

// `<…>` for an impl header: lifetimes first, written whole; then type and
// const parameters with their attributes and bounds but without defaults.
// Nothing when there are no parameters.
void print_impl_generics(const Generics& generics, TokenStream& out);

// `<…>` after the type's name: lifetimes and parameter names only.
void print_type_generics(const Generics& generics, TokenStream& out);

// `where P1, P2` with the clause's own separators (a trailing comma kept).
// Nothing at all when the clause has no predicates.
void print(const WhereClause& clause, TokenStream& out);

// Convenience: the printed tokens of any node above.
template <class Node>
TokenStream to_tokens(const Node& node) {
  TokenStream out;
  print(node, out);
  return out;
}

}  // namespace zintel::syntax
