// The request, read from its wire bytes (boundary/wire.h, version 2) into
// the flat token array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/arena.h"
#include "base/fail.h"
#include "front/tokens.h"

namespace zintel {

struct Request {
  Tokens tokens;  // texts are views into the request bytes
  uint8_t flags;  // wire::Flag bits
};

// Malformed input is a Failure of kind Internal whose text says what and at
// which byte, as the old decoder's WireError did; never a crash, however
// deep or large the input. The bytes must outlive the tokens.
bool decode(const uint8_t* data, size_t size, Arena& arena, Request& out, Failure& fail);

}  // namespace zintel
