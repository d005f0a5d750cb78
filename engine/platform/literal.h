// String literals: their value, and new literals made from a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zintel {

// The value of a string literal given by its source text: `"…"` with every
// escape resolved (including line continuations), or `r"…"`, `r#"…"#`, …
// taken as written. A suffix after the closing quote is ignored. Anything
// else (byte and C strings, characters, numbers, malformed text): nullopt.
std::optional<std::string> string_literal_value(std::string_view source);

// Source text of a plain string literal denoting `value`, escaped as Rust's
// Debug formatting escapes a string: `"`, `\`, and every character that does
// not print (see is_printable) become escapes, so the literal is lint-clean
// whatever it holds; printable text, non-ASCII included, is written as is.
std::string string_literal_source(std::string_view value);

}  // namespace zintel
