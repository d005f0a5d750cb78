// A view of bytes that someone else owns: the request buffer, the arena, or
// a string literal of the engine's own. Never owning, never freed.
#pragma once

#include <cstdint>

namespace zintel {

struct Str {
  const char* data;
  uint32_t size;

  bool empty() const { return size == 0; }
  char operator[](uint32_t i) const { return data[i]; }
};

// A view of a NUL-terminated text (an engine literal, most often).
Str str(const char* text);

bool operator==(Str a, Str b);
bool operator==(Str a, const char* b);
inline bool operator!=(Str a, Str b) { return !(a == b); }
inline bool operator!=(Str a, const char* b) { return !(a == b); }

}  // namespace zintel
