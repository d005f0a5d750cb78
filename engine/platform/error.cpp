/*
 * Builds errors as lists of messages with a start and end span, joins such lists, and throws for a
 * misread Result.
 */
#include "platform/error.h"

#include <stdexcept>

namespace zintel {

Error::Error() = default;
Error::Error(Error&& other) noexcept = default;
Error& Error::operator=(Error&& other) noexcept = default;
Error::~Error() = default;

Error Error::at(Span span, std::string text) {
  Error error;
  error.messages_.push_back(ErrorMessage{std::move(text), span, span});
  return error;
}

Error Error::spanning(const TokenStream& tokens, std::string text) {
  Error error;
  // An empty stream has no front() or back() to ask for a span.
  Span start = tokens.empty() ? Span::call_site() : tokens.front().span();
  Span end = tokens.empty() ? start : tokens.back().span();
  error.messages_.push_back(ErrorMessage{std::move(text), start, end});
  return error;
}

// Taken by value, so its strings can be moved out and an error can be combined with itself.
void Error::combine(Error other) {
  for (auto& message : other.messages_) messages_.push_back(std::move(message));
}

// `wanted_value` names the side asked for, not the one held.
void wrong_result_access(bool wanted_value) {
  throw std::logic_error(wanted_value ? "the value of an error result"
                                      : "the error of a value result");
}

}  // namespace zintel
