// Format-string shorthand: `{name}` and `{0}` placeholders become anonymous
// placeholders plus arguments naming the bound fields.
#pragma once

#include <string_view>

#include "platform/error.h"
#include "platform/token.h"

namespace zintel {

// The message of a type or variant: a format-string literal and the argument
// tokens written after it, each argument with its own leading comma.
struct Display {
  Literal fmt;
  TokenStream args;
};

// Rewrites the format string of `record`: `{x:?} and {0}` becomes
// `{:?} and {}` with the arguments `, x, _0`, all bearing the span of the
// format string. When the text has a placeholder it cannot rewrite (`{}`,
// `{:?}`, `{ x}`, a trailing `{`), the record is returned exactly as it was,
// and the compiler's own check of the format string reports any problem.
//
// A message whose placeholder formats the value being printed with
// `Display` (`{self}`, `{self:>8}`; `{Self}` too when `unit_struct`, since
// a unit struct's `Self` is its value) would make the implementation call
// itself forever, which the compiler does not see through `write!`: that
// message is an error at the format string's span.
Result<Display> expand_shorthand(Display record, bool unit_struct = false);

// The record of a message given by its text: the same as expand_shorthand
// of `Literal::string(value, span)` with no arguments, without writing that
// literal and reading it back.
Result<Display> shorthand(std::string_view value, Span span, bool unit_struct = false);

}  // namespace zintel
