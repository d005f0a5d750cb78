/*
 * Gives the syntax nodes their out-of-line destructors and holds the one test that matches an
 * attribute's path against a plain name.
 */
#include "platform/syntax.h"

namespace zintel::syntax {

PathSegment::~PathSegment() = default;
Path::~Path() = default;
Type::~Type() = default;
Attribute::~Attribute() = default;
TypeParamBound::~TypeParamBound() = default;
LifetimeParam::~LifetimeParam() = default;
TypeParam::~TypeParam() = default;
ConstParam::~ConstParam() = default;
GenericParam::~GenericParam() = default;
LifetimePredicate::~LifetimePredicate() = default;
TypePredicate::~TypePredicate() = default;
WherePredicate::~WherePredicate() = default;
WhereClause::~WhereClause() = default;
Generics::~Generics() = default;
Field::~Field() = default;
Fields::~Fields() = default;
Variant::~Variant() = default;
DataStruct::~DataStruct() = default;
DataEnum::~DataEnum() = default;
DataUnion::~DataUnion() = default;
DeriveInput::~DeriveInput() = default;

bool Attribute::path_is(std::string_view name) const {
  // The size test must come first, since front() on an empty list is undefined. `#[a::b]` has two
  // segments and fails; `#[a(x)]` passes for `a`, its group being kept in `list`.
  if (path.leading || path.segments.size() != 1) return false;
  const PathSegment& segment = path.segments.pairs.front().value;
  return segment.arguments.empty() && segment.ident.is(name);
}

}  // namespace zintel::syntax
