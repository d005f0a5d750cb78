// The where clause of the generated implementation. A type parameter with
// no trait bound anywhere is printed with `{}` by the generated code, so it
// must implement Display; one that has any trait bound is left alone, since
// the user evidently chose its requirements.
#include <algorithm>
#include <utility>

#include "expand.h"
#include "platform/panic.h"
#include "platform/print.h"

namespace zintel {
namespace {

using syntax::TypeParamBound;
using syntax::WherePredicate;

void push_trait_bounds(const syntax::Bounds& bounds, std::vector<TypeParamBound>& out) {
  for (const auto& pair : bounds.pairs) {
    if (pair.value.kind == TypeParamBound::Kind::Trait) out.push_back(pair.value);
  }
}

// The identifier a predicate's bounded type consists of, if it is just one.
const Ident* bounded_ident(const WherePredicate& predicate) {
  if (predicate.kind != WherePredicate::Kind::Type) return nullptr;
  const auto& ident = predicate.type.bounded_type.ident;
  return ident ? &*ident : nullptr;
}

// The first entry of `map` whose name is not below `name`.
ConstraintMap::iterator lower_bound(ConstraintMap& map, std::string_view name) {
  return std::lower_bound(map.begin(), map.end(), name,
                          [](const TraitConstraints& entry, std::string_view key) {
                            return std::string_view(entry.name) < key;
                          });
}

syntax::PathSep path_sep() {
  return syntax::PathSep{Punct(':', Spacing::Joint, Span::call_site()),
                         Punct(':', Spacing::Alone, Span::mixed_site())};
}

}  // namespace

syntax::WhereClause generate_where_clause(const syntax::Generics& generics,
                                          const syntax::WhereClause* where_clause) {
  syntax::WhereClause clause = where_clause ? *where_clause : new_empty_where_clause();
  std::vector<const syntax::TypeParam*> type_params;
  for (const auto& pair : generics.params.pairs) {
    if (pair.value.kind == syntax::GenericParam::Kind::Type)
      type_params.push_back(&pair.value.type);
  }
  ensure_where_clause_has_display_for_all_unconstrained_members(clause, type_params);
  return clause;
}

syntax::WhereClause new_empty_where_clause() {
  syntax::WhereClause clause;
  clause.where_token = Ident("where", Span::call_site());
  return clause;
}

ConstraintMap extract_trait_constraints_from_source(
    const syntax::WhereClause& where_clause,
    const std::vector<const syntax::TypeParam*>& type_params) {
  ConstraintMap map;
  for (const syntax::TypeParam* param : type_params) {
    std::string name = param->ident.to_string();
    auto entry = lower_bound(map, name);
    if (entry == map.end() || entry->name != name) {
      entry = map.insert(entry, TraitConstraints{std::move(name), param->ident, {}});
    }
    push_trait_bounds(param->bounds, entry->bounds);
  }
  for (const auto& pair : where_clause.predicates.pairs) {
    const Ident* ident = bounded_ident(pair.value);
    if (!ident) continue;
    const std::string name = ident->to_string();
    auto entry = lower_bound(map, name);
    if (entry == map.end() || entry->name != name) continue;
    push_trait_bounds(pair.value.type.bounds, entry->bounds);
  }
  return map;
}

void ensure_where_clause_has_display_for_all_unconstrained_members(
    syntax::WhereClause& where_clause, const std::vector<const syntax::TypeParam*>& type_params) {
  // Fixed before the clause changes, so one parameter's predicate never
  // counts as another's constraint.
  const ConstraintMap map = extract_trait_constraints_from_source(where_clause, type_params);
  for (const TraitConstraints& constraints : map) {
    if (constraints.bounds.empty()) {
      ensure_display_in_where_clause_for_type(where_clause, constraints.ident);
    }
  }
}

void ensure_display_in_where_clause_for_type(syntax::WhereClause& where_clause, Ident ident) {
  for (auto& pair : where_clause.predicates.pairs) {
    const Ident* bounded = bounded_ident(pair.value);
    // Equal as written: `r#x` is not `x`.
    if (bounded && bounded->raw == ident.raw && bounded->text == ident.text) {
      add_display_constraint_to_type_predicate(pair.value.type);
      return;
    }
  }
  syntax::TypePredicate predicate = new_empty_where_type_predicate(std::move(ident));
  add_display_constraint_to_type_predicate(predicate);
  append_where_clause_type_predicate(where_clause, std::move(predicate));
}

syntax::TypePredicate new_empty_where_type_predicate(Ident ident) {
  syntax::TypePredicate predicate;
  predicate.bounded_type.tokens.push_back(TokenTree(ident));
  predicate.bounded_type.ident = std::move(ident);
  predicate.colon = Punct(':', Spacing::Alone, Span::call_site());
  return predicate;
}

void add_display_constraint_to_type_predicate(syntax::TypePredicate& predicate) {
  syntax::Path path = join_paths({"core", "fmt", "Display"}, false);
  TypeParamBound bound;
  bound.kind = TypeParamBound::Kind::Trait;
  bound.tokens = syntax::to_tokens(path);
  if (!predicate.bounds.empty() && !predicate.bounds.trailing_punct()) {
    predicate.bounds.push_punct(Punct('+', Spacing::Alone, Span::call_site()));
  }
  // `where T:;` brings a joint `:`. Followed directly by the bound's `::`,
  // the compiler would glue the two into `::` and `:`, so the colon is
  // written again, alone, where the user wrote it.
  if (predicate.bounds.empty() && predicate.colon.spacing == Spacing::Joint) {
    predicate.colon = Punct(':', Spacing::Alone, predicate.colon.span);
  }
  predicate.bounds.push_value(std::move(bound));
}

void append_where_clause_type_predicate(syntax::WhereClause& where_clause,
                                        syntax::TypePredicate predicate) {
  auto& predicates = where_clause.predicates;
  if (!predicates.empty() && !predicates.trailing_punct()) {
    predicates.push_punct(Punct(',', Spacing::Alone, Span::call_site()));
  }
  WherePredicate value;
  value.kind = WherePredicate::Kind::Type;
  value.type = std::move(predicate);
  predicates.push_value(std::move(value));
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
