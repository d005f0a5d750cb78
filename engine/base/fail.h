// The one way the engine fails.
//
// Every function that can fail returns a bool (or a pointer, null on
// failure) and, when it fails, fills the caller's Failure. Nothing throws:
// the boundary turns a Failure into the reply's status, and only it guards
// against what the C++ library might still throw.
#pragma once

#include <cstdint>

#include "base/span.h"
#include "base/str.h"

namespace zintel {

enum class FailKind : uint8_t {
  Error,     // a compile error over start..end, with `text` as its message
  Panic,     // an abandoned expansion; `text` is the panic message
  Internal,  // malformed wire input, out of memory, an engine fault
};

struct Failure {
  FailKind kind;
  Span start;
  Span end;
  Str text;  // static, or in the expansion's arena
};

// Each fills `fail` and returns false, so that a failing path reads
// `return fail_error(fail, span, span, str("…"));`.
bool fail_error(Failure& fail, Span start, Span end, Str text);
// An abort about the tokens start..end: the derive's panic, or a compile
// error there or at the call site, as the request asks (derive.h).
bool fail_panic(Failure& fail, Span start, Span end, Str text);
bool fail_internal(Failure& fail, Str text);

}  // namespace zintel
