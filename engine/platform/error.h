// Error values: messages with a source range, returned up to the entry,
// which turns them into `::core::compile_error!` invocations.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/token.h"

namespace zintel {

struct ErrorMessage {
  std::string text;
  Span start;
  Span end;
};

class Error {
 public:
  // An error at one span (start and end are both `span`).
  static Error at(Span span, std::string text);
  // An error over a piece of syntax, given as its printed tokens: from the
  // span of the first tree to the span of the last. No tokens: call site.
  static Error spanning(const TokenStream& tokens, std::string text);

  // Appends the messages of `other` after this one's.
  void combine(Error other);

  const std::vector<ErrorMessage>& messages() const { return messages_; }

 private:
  std::vector<ErrorMessage> messages_;
};

// Either a value or an error value.
template <class T>
class Result {
 public:
  Result(T value)
      : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error)
      : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  Error& error() & { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace zintel
