// What the where clause adds. A type parameter with no trait bound anywhere
// is printed with `{}` by the generated code, so it must implement Display;
// one that has any trait bound is left alone, since the user evidently chose
// its requirements.
#include "derive/model.h"

namespace zintel {
namespace {

bool has_trait_bound(const Vec<Bound>& bounds) {
  for (const Bound& bound : bounds) {
    if (bound.kind == Bound::Kind::Trait) return true;
  }
  return false;
}

// Identifiers compare as written: `r#x` is not `x`, and sorts by its bytes.
bool same_name(const Token& a, const Token& b) { return a.bits == b.bits && a.text == b.text; }

// Whether `a` sorts before `b`, byte by byte (a prefix first), each read
// with its `r#` when it is raw.
bool name_before(const Token& a, const Token& b) {
  const char* raw = "r#";
  uint32_t skip_a = a.bits == b.bits || a.bits == 0 ? 2 : 0;
  uint32_t skip_b = a.bits == b.bits || b.bits == 0 ? 2 : 0;
  uint32_t size_a = a.text.size + 2 - skip_a;
  uint32_t size_b = b.text.size + 2 - skip_b;
  for (uint32_t i = 0; i < size_a && i < size_b; ++i) {
    uint32_t at_a = i + skip_a;
    uint32_t at_b = i + skip_b;
    auto ca = static_cast<unsigned char>(at_a < 2 ? raw[at_a] : a.text.data[at_a - 2]);
    auto cb = static_cast<unsigned char>(at_b < 2 ? raw[at_b] : b.text.data[at_b - 2]);
    if (ca != cb) return ca < cb;
  }
  return size_a < size_b;
}

// A type parameter, by the first of the parameters that bear its name, and
// whether it has a trait bound in any of their bound lists or in a where
// predicate that bounds the name alone. Kept sorted by name: a handful of
// parameters is the rule.
struct Constraint {
  uint32_t name;
  bool bounded;
  // For an unbounded one, the first of the item's predicates that bounds it
  // alone, or kNone for a predicate of its own at the end of the clause.
  uint32_t predicate;
};

// The entry for `name`, or where it would go.
uint32_t find(Tokens tokens, const Vec<Constraint>& constraints, uint32_t name) {
  uint32_t at = 0;
  while (at < constraints.size &&
         name_before(tokens.data[constraints[at].name], tokens.data[name])) {
    ++at;
  }
  return at;
}

}  // namespace

bool read_bounds(Tokens tokens, const Generics& generics, Arena& arena, Constraints& out,
                 Failure& fail) {
  out = Constraints{false, nullptr, nullptr, 0};
  Vec<Constraint> constraints{};
  for (const GenericParam& param : generics.params) {
    if (param.kind != GenericParam::Kind::Type) continue;
    uint32_t at = find(tokens, constraints, param.name);
    if (at == constraints.size ||
        !same_name(tokens.data[constraints[at].name], tokens.data[param.name])) {
      if (constraints.add(arena) == nullptr) return fail_internal(fail, str("out of memory"));
      for (uint32_t i = constraints.size - 1; i > at; --i) constraints[i] = constraints[i - 1];
      constraints[at] = Constraint{param.name, false, kNone};
    }
    if (has_trait_bound(param.bounds)) constraints[at].bounded = true;
  }
  const Vec<WherePredicate>& predicates = generics.predicates;
  for (const WherePredicate& predicate : predicates) {
    uint32_t name = predicate.kind == WherePredicate::Kind::Type ? predicate.bounded_ident : kNone;
    if (name == kNone || !has_trait_bound(predicate.bounds)) continue;
    uint32_t at = find(tokens, constraints, name);
    if (at != constraints.size && same_name(tokens.data[constraints[at].name], tokens.data[name])) {
      constraints[at].bounded = true;
    }
  }

  // Each parameter left unbounded goes to the first predicate that bounds
  // it alone; the item's clause is written as it is but for those.
  bool* extended = nullptr;
  if (!predicates.empty()) {
    extended = arena.alloc<bool>(predicates.size);
    if (extended == nullptr) return fail_internal(fail, str("out of memory"));
    for (uint32_t i = 0; i < predicates.size; ++i) extended[i] = false;
  }
  uint32_t* added = arena.alloc<uint32_t>(constraints.size == 0 ? 1 : constraints.size);
  if (added == nullptr) return fail_internal(fail, str("out of memory"));
  uint32_t added_count = 0;
  bool any_required = false;
  for (uint32_t c = 0; c < constraints.size; ++c) {
    Constraint& constraint = constraints[c];
    if (constraint.bounded) continue;
    any_required = true;
    for (uint32_t i = 0; i < predicates.size; ++i) {
      uint32_t name =
          predicates[i].kind == WherePredicate::Kind::Type ? predicates[i].bounded_ident : kNone;
      if (name != kNone && same_name(tokens.data[name], tokens.data[constraint.name])) {
        constraint.predicate = i;
        extended[i] = true;
        break;
      }
    }
    if (constraint.predicate == kNone) added[added_count++] = constraint.name;
  }
  out = Constraints{!predicates.empty() || any_required, extended, added, added_count};
  return true;
}

}  // namespace zintel
