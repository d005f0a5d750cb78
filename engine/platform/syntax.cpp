#include "platform/syntax.h"

namespace zintel::syntax {

bool Attribute::path_is(std::string_view name) const {
  if (path.leading || path.segments.size() != 1) return false;
  const PathSegment& segment = path.segments.pairs.front().value;
  return segment.arguments.empty() && segment.ident.is(name);
}

}  // namespace zintel::syntax
