// The where clause of the generated implementation. A type parameter with
// no trait bound anywhere is printed with `{}` by the generated code, so it
// must implement Display; one that has any trait bound is left alone, since
// the user evidently chose its requirements.
#include <utility>

#include "expand.h"
#include "platform/panic.h"
#include "platform/print.h"

namespace zintel {
namespace {

using syntax::TypeParamBound;
using syntax::WherePredicate;

bool has_trait_bound(const syntax::Bounds& bounds) {
  for (const auto& pair : bounds.pairs) {
    if (pair.value.kind == TypeParamBound::Kind::Trait) return true;
  }
  return false;
}

// The identifier a predicate's bounded type consists of, if it is just one.
const Ident* bounded_ident(const WherePredicate& predicate) {
  if (predicate.kind != WherePredicate::Kind::Type) return nullptr;
  const auto& ident = predicate.type.bounded_type.ident;
  return ident ? &*ident : nullptr;
}

// Identifiers compare as written: `r#x` is not `x`, and sorts by its bytes.
bool same_name(const Ident& a, const Ident& b) { return a.raw == b.raw && a.text == b.text; }
bool name_before(const Ident& a, const Ident& b) {
  return a.raw == b.raw ? a.text < b.text : a.to_string() < b.to_string();
}

// A type parameter, by the first of the parameters that bear its name, and
// whether it has a trait bound in any of their bound lists or in a where
// predicate that bounds the name alone. Plain data, in a vector kept sorted
// by name: a handful of parameters is the rule.
struct Constraint {
  const Ident* ident;
  bool bounded;
};
using Constraints = std::vector<Constraint>;

// The entry for `ident`, or where it would go. A scan, not a binary search:
// the insertion that may follow moves the entries after it anyway, and the
// scan needs no <algorithm>, which is a fifth of the unit's std headers.
Constraints::iterator lower_bound(Constraints& constraints, const Ident& ident) {
  auto entry = constraints.begin();
  while (entry != constraints.end() && name_before(*entry->ident, ident)) ++entry;
  return entry;
}

syntax::PathSep path_sep() {
  return syntax::PathSep{Punct(':', Spacing::Joint, Span::call_site()),
                         Punct(':', Spacing::Alone, Span::mixed_site())};
}

syntax::WhereClause empty_where_clause() {
  syntax::WhereClause clause;
  clause.where_token = Ident("where", Span::call_site());
  return clause;
}

void add_display_bound(syntax::TypePredicate& predicate) {
  if (!predicate.bounds.empty() && !predicate.bounds.trailing_punct()) {
    predicate.bounds.push_punct(Punct('+', Spacing::Alone, Span::call_site()));
  }
  // `where T:;` brings a joint `:`. Followed directly by the bound's `::`,
  // the compiler would glue the two into `::` and `:`, so the colon is
  // written again, alone, where the user wrote it.
  if (predicate.bounds.empty() && predicate.colon.spacing == Spacing::Joint) {
    predicate.colon = Punct(':', Spacing::Alone, predicate.colon.span);
  }
  TypeParamBound& bound = predicate.bounds.emplace_value();
  bound.kind = TypeParamBound::Kind::Trait;
  syntax::print(join_paths({"core", "fmt", "Display"}, false), bound.tokens);
}

// `ident: ::core::fmt::Display`, added to the first predicate that bounds
// `ident` alone, or as a new predicate at the end.
void require_display(syntax::WhereClause& clause, const Ident& ident) {
  auto& predicates = clause.predicates;
  for (auto& pair : predicates.pairs) {
    const Ident* bounded = bounded_ident(pair.value);
    if (bounded && same_name(*bounded, ident)) {
      add_display_bound(pair.value.type);
      return;
    }
  }
  if (!predicates.empty() && !predicates.trailing_punct()) {
    predicates.push_punct(Punct(',', Spacing::Alone, Span::call_site()));
  }
  WherePredicate& value = predicates.emplace_value();
  value.kind = WherePredicate::Kind::Type;
  syntax::TypePredicate& predicate = value.type;
  predicate.bounded_type.tokens.push_back(TokenTree(ident));
  predicate.bounded_type.ident = Ident(ident);
  predicate.colon = Punct(':', Spacing::Alone, Span::call_site());
  add_display_bound(predicate);
}

}  // namespace

syntax::WhereClause generate_where_clause(const syntax::Generics& generics,
                                          const syntax::WhereClause* where_clause) {
  syntax::WhereClause clause = where_clause ? *where_clause : empty_where_clause();
  Constraints constraints;
  for (const auto& pair : generics.params.pairs) {
    if (pair.value.kind != syntax::GenericParam::Kind::Type) continue;
    const syntax::TypeParam& param = pair.value.type;
    auto entry = lower_bound(constraints, param.ident);
    if (entry == constraints.end() || !same_name(*entry->ident, param.ident)) {
      entry = constraints.insert(entry, Constraint{&param.ident, false});
    }
    if (has_trait_bound(param.bounds)) entry->bounded = true;
  }
  for (const auto& pair : clause.predicates.pairs) {
    const Ident* ident = bounded_ident(pair.value);
    if (!ident || !has_trait_bound(pair.value.type.bounds)) continue;
    auto entry = lower_bound(constraints, *ident);
    if (entry != constraints.end() && same_name(*entry->ident, *ident)) entry->bounded = true;
  }
  // Read before the clause changes, so that one parameter's new predicate
  // never counts as another's bound.
  for (const Constraint& constraint : constraints) {
    if (!constraint.bounded) require_display(clause, *constraint.ident);
  }
  return clause;
}

syntax::Path join_paths(std::initializer_list<std::string_view> name_segments, bool local) {
  if (name_segments.size() == 0) panic("assertion failed: !name_segments.is_empty()");
  syntax::Path path;
  if (!local) path.leading = path_sep();
  for (std::string_view name : name_segments) {
    if (!path.segments.empty()) path.segments.push_punct(path_sep());
    path.segments.emplace_value().ident = Ident(std::string(name), Span::call_site());
  }
  return path;
}

}  // namespace zintel
