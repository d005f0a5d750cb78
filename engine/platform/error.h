// Error values: messages with a source range, returned up to the entry,
// which turns them into `::core::compile_error!` invocations.
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <utility>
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
  // Moving and dropping are out of line, in error.cpp: the units that pass
  // errors around need not each instantiate them for the message vector.
  Error();
  Error(const Error& other) = default;
  Error(Error&& other) noexcept;
  Error& operator=(const Error& other) = default;
  Error& operator=(Error&& other) noexcept;
  ~Error();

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

// Raised by Result on a read of the side it does not hold: a fault of the
// engine, reported at the boundary as an internal error.
[[noreturn]] void wrong_result_access(bool wanted_value);

// Either a value or an error value. A union rather than a std::variant: the
// engine makes a Result of a dozen types, and the variant's machinery for
// each of them costs far more to compile than these few members.
template <class T>
class Result {
  // Assignment destroys the old side before it moves the new one in, with
  // nothing to fall back on should that move throw.
  static_assert(std::is_nothrow_move_constructible_v<T>,
                "Result needs a value that moves without throwing");

 public:
  Result(T value) : ok_(true) {  // NOLINT(google-explicit-constructor)
    new (&value_) T(std::move(value));
  }
  Result(Error error) : ok_(false) {  // NOLINT(google-explicit-constructor)
    new (&error_) Error(std::move(error));
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(other.value_);
    } else {
      new (&error_) Error(other.error_);
    }
  }
  Result(Result&& other) noexcept : ok_(other.ok_) { take(other); }
  Result& operator=(const Result& other) {
    if (this != &other) *this = Result(other);
    return *this;
  }
  Result& operator=(Result&& other) noexcept {
    if (this != &other) {
      destroy();
      ok_ = other.ok_;
      take(other);
    }
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  T& value() & { return checked_value(); }
  const T& value() const& {
    if (!ok_) wrong_result_access(true);
    return value_;
  }
  T&& value() && { return std::move(checked_value()); }
  T* operator->() { return &checked_value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return checked_value(); }

  Error& error() & { return checked_error(); }
  Error&& error() && { return std::move(checked_error()); }

 private:
  T& checked_value() {
    if (!ok_) wrong_result_access(true);
    return value_;
  }
  Error& checked_error() {
    if (ok_) wrong_result_access(false);
    return error_;
  }
  // Constructs the side `ok_` names from `other`'s, which it moves from.
  void take(Result& other) noexcept {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) Error(std::move(other.error_));
    }
  }
  void destroy() noexcept {
    if (ok_) {
      value_.~T();
    } else {
      error_.~Error();
    }
  }

  bool ok_;
  union {
    T value_;
    Error error_;
  };
};

}  // namespace zintel
