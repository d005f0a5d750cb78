// Canonical text of a token stream, for the host and for tests.
//
// Token trees are separated by one space, except that nothing follows a
// joint punctuation character; a group is its opening delimiter, a space,
// its contents, a space and its closing delimiter, or the two delimiters
// alone when empty (an invisible group shows no delimiters).
#pragma once

#include <functional>
#include <string>

#include "host/tree.h"

namespace zintel::host {

// Returns the tag written after a token as `@tag`; empty: no tag.
using SpanTagger = std::function<std::string(Span)>;

std::string to_text(const TokenStream& stream, const SpanTagger& tagger = nullptr);

}  // namespace zintel::host
