// Where a token is: one uint32 with the wire's meaning.
//
// Every tree the engine reads or writes carries one. The caller (the Rust
// crate or the host) keeps a table of the input's trees in pre-order; the
// engine names them by index and makes only two spans of its own, the call
// site and the mixed site, plus the mixed site located at an input tree.
#pragma once

#include <cstdint>

namespace zintel {

struct Span {
  // 0 the call site, 1 the mixed site, 2 + i input tree i, and with kLocated
  // set, the mixed site located at input tree (raw & ~kLocated).
  uint32_t raw = 0;

  static constexpr uint32_t kLocated = 0x80000000u;
  // Input indices stay below this, so that a located span keeps its bit.
  static constexpr uint32_t kMaxInputIndex = 0x7FFFFFFEu;

  static constexpr Span call_site() { return Span{0}; }
  static constexpr Span mixed_site() { return Span{1}; }
  // The span of input tree `index` (below kMaxInputIndex).
  static constexpr Span input(uint32_t index) { return Span{index + 2}; }
  // A span that resolves names as the mixed site does but is reported at
  // `at`: a path that must mean what the macro means by it, in an error that
  // points at the user's token. The mixed site is already reported at the
  // call site, so only an input span makes a new one.
  static constexpr Span mixed_site_at(Span at) {
    if (at.is_located()) return at;
    return at.is_input() ? Span{kLocated | at.input_index()} : mixed_site();
  }

  constexpr bool is_call_site() const { return raw == 0; }
  constexpr bool is_mixed_site() const { return raw == 1; }
  constexpr bool is_input() const { return raw >= 2 && (raw & kLocated) == 0; }
  constexpr uint32_t input_index() const { return raw - 2; }
  constexpr bool is_located() const { return (raw & kLocated) != 0; }
  // The input span a located span is reported at.
  constexpr Span location() const { return input(raw & ~kLocated); }
};

constexpr bool operator==(Span a, Span b) { return a.raw == b.raw; }
constexpr bool operator!=(Span a, Span b) { return a.raw != b.raw; }

}  // namespace zintel
