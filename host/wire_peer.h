// The crate's side of the wire form, for the tests, fuzz targets and
// benchmarks that talk to the engine the way the crate does. The macro never
// needs it: src/lib.rs is its crate side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "boundary/wire.h"

namespace zintel::wire {

// Encodes a stream as the crate encodes the derive's input, with the
// request's `flags` (wire::Flag bits).
std::vector<uint8_t> encode_input(const TokenStream& stream, uint8_t flags = 0);

// Decodes an output buffer: references become copies of the trees of
// `input` (a pre-order table). Throws WireError when the buffer is malformed.
TokenStream decode_output(const uint8_t* data, size_t size,
                          const std::vector<const TokenTree*>& input);

}  // namespace zintel::wire
