/*
 * Makes and compares byte views by content, and overwrites a caller's Failure whole, so no field
 * of an earlier one survives.
 */
#include "base/str.h"

#include <cstring>

#include "base/fail.h"

namespace zintel {

Str str(const char* text) { return Str{text, static_cast<uint32_t>(std::strlen(text))}; }

bool operator==(Str a, Str b) {
  // Two empty views match without memcmp, since their data may be null.
  return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

bool operator==(Str a, const char* b) {
  for (uint32_t i = 0; i < a.size; ++i) {
    // Stopping at the terminator of `b` keeps the loop from reading past it.
    if (b[i] != a.data[i] || b[i] == '\0') return false;
  }
  return b[a.size] == '\0';
}

bool fail_error(Failure& fail, Span start, Span end, Str text) {
  fail = Failure{FailKind::Error, start, end, text};
  return false;
}

bool fail_panic(Failure& fail, Span start, Span end, Str text) {
  fail = Failure{FailKind::Panic, start, end, text};
  return false;
}

bool fail_internal(Failure& fail, Str text) {
  fail = Failure{FailKind::Internal, Span::call_site(), Span::call_site(), text};
  return false;
}

}  // namespace zintel
