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
  // For an unbounded one, the index of the first of the item's predicates
  // that bounds it alone, or kNewPredicate.
  size_t predicate;
};
using Constraints = std::vector<Constraint>;
// A parameter with no predicate of its own gets one at the end of the clause.
constexpr size_t kNewPredicate = SIZE_MAX;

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

// `, ` ahead of a predicate that follows one written without a comma.
void put_comma(TokenStream& out) { out.push_back(Punct(',', Spacing::Alone, Span::call_site())); }

// `::core::fmt::Display`, the bound the clause asks for.
void put_display(TokenStream& out) {
  syntax::print(join_paths({"core", "fmt", "Display"}, false), out);
}

// `predicate` printed with `+ ::core::fmt::Display` added to its bounds.
void print_with_display(const syntax::TypePredicate& predicate, TokenStream& out) {
  syntax::print(predicate.attrs, out);
  append_stream(out, predicate.binder);
  syntax::print(predicate.bounded_type, out);
  // `where T:;` brings a joint `:`. Followed directly by the bound's `::`,
  // the compiler would glue the two into `::` and `:`, so the colon is
  // written again, alone, where the user wrote it.
  if (predicate.bounds.empty() && predicate.colon.spacing == Spacing::Joint) {
    out.push_back(Punct(':', Spacing::Alone, predicate.colon.span));
  } else {
    out.push_back(predicate.colon);
  }
  syntax::print(predicate.bounds, out);
  if (!predicate.bounds.empty() && !predicate.bounds.trailing_punct()) {
    out.push_back(Punct('+', Spacing::Alone, Span::call_site()));
  }
  put_display(out);
}

}  // namespace

void print_where_clause(const syntax::Generics& generics, TokenStream& out) {
  const syntax::WhereClause* own = generics.where_clause ? &*generics.where_clause : nullptr;
  Constraints constraints;
  for (const auto& pair : generics.params.pairs) {
    if (pair.value.kind != syntax::GenericParam::Kind::Type) continue;
    const syntax::TypeParam& param = pair.value.type;
    auto entry = lower_bound(constraints, param.ident);
    if (entry == constraints.end() || !same_name(*entry->ident, param.ident)) {
      entry = constraints.insert(entry, Constraint{&param.ident, false, kNewPredicate});
    }
    if (has_trait_bound(param.bounds)) entry->bounded = true;
  }
  const auto* predicates = own ? &own->predicates.pairs : nullptr;
  if (predicates) {
    for (const auto& pair : *predicates) {
      const Ident* ident = bounded_ident(pair.value);
      if (!ident || !has_trait_bound(pair.value.type.bounds)) continue;
      auto entry = lower_bound(constraints, *ident);
      if (entry != constraints.end() && same_name(*entry->ident, *ident)) entry->bounded = true;
    }
  }
  // Each parameter left unbounded goes to the first predicate that bounds
  // it alone; the item's clause is printed as written but for those, rather
  // than copied and changed.
  bool any_required = false;
  for (Constraint& constraint : constraints) {
    if (constraint.bounded) continue;
    any_required = true;
    for (size_t i = 0; predicates && i < predicates->size(); ++i) {
      const Ident* bounded = bounded_ident((*predicates)[i].value);
      if (bounded && same_name(*bounded, *constraint.ident)) {
        constraint.predicate = i;
        break;
      }
    }
  }

  const size_t written = predicates ? predicates->size() : 0;
  if (written == 0 && !any_required) return;
  if (own) {
    out.push_back(own->where_token);
  } else {
    out.push_back(Ident("where", Span::call_site()));
  }
  bool comma_owed = false;
  for (size_t i = 0; i < written; ++i) {
    const auto& pair = (*predicates)[i];
    bool extended = false;
    for (const Constraint& constraint : constraints) {
      extended |= !constraint.bounded && constraint.predicate == i;
    }
    if (extended) {
      print_with_display(pair.value.type, out);
    } else {
      syntax::print(pair.value, out);
    }
    if (pair.punct) out.push_back(*pair.punct);
    comma_owed = !pair.punct;
  }
  for (const Constraint& constraint : constraints) {
    if (constraint.bounded || constraint.predicate != kNewPredicate) continue;
    if (comma_owed) put_comma(out);
    comma_owed = true;
    // `ident: ::core::fmt::Display`, the parameter's name as the item has it.
    out.push_back(*constraint.ident);
    out.push_back(Punct(':', Spacing::Alone, Span::call_site()));
    put_display(out);
  }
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
