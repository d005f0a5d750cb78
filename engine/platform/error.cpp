#include "platform/error.h"

namespace zintel {

Error Error::at(Span span, std::string text) {
  Error error;
  error.messages_.push_back(ErrorMessage{std::move(text), span, span});
  return error;
}

Error Error::spanning(const TokenStream& tokens, std::string text) {
  Error error;
  Span start = tokens.empty() ? Span::call_site() : tokens.front().span();
  Span end = tokens.empty() ? start : tokens.back().span();
  error.messages_.push_back(ErrorMessage{std::move(text), start, end});
  return error;
}

void Error::combine(Error other) {
  for (auto& message : other.messages_) messages_.push_back(std::move(message));
}

}  // namespace zintel
