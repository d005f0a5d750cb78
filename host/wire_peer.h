// The crate's side of the wire form (engine/boundary/wire.h describes it),
// in C++: how the host, and the tests, fuzz targets and benchmarks, talk to
// the engine the way the crate does. The engine is reached only through its
// C functions; the macro never needs this file, src/encode.rs and
// src/decode.rs are its crate side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/wire.h"
#include "host/tree.h"

namespace zintel::host::wire {

// The format's constants (tags, flags, statuses, version).
using namespace ::zintel::wire;

// A buffer that does not follow the wire form, or a stream that cannot be
// written in it.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encodes a stream as the crate encodes the derive's input, with the
// request's `flags` (wire::Flag bits). Throws WireError for a stream the
// wire cannot hold (a count beyond 32 bits).
std::vector<uint8_t> encode_input(const TokenStream& stream, uint8_t flags = 0);

// Decodes an input buffer as the engine reads it: tree i at `Span::input(i)`
// with origin i. Throws WireError when it is malformed; with `flags`, stores
// the request's. For the tests and fuzz targets that check the engine's
// verdict on bytes the crate never sends.
TokenStream decode_input(const uint8_t* data, size_t size, uint8_t* flags = nullptr);

// The trees of `stream` in pre-order (tree i at index i): the input's table,
// as the crate keeps it.
std::vector<const TokenTree*> preorder(const TokenStream& stream);

// Decodes an output buffer as the crate does: a reference becomes a copy of
// the tree of `input` (a pre-order table) it names. A span of input tree i
// is `Span::input(i)`, as the wire numbers the trees. Throws WireError when
// the buffer is malformed.
TokenStream decode_output(const uint8_t* data, size_t size,
                          const std::vector<const TokenTree*>& input);

// An abandoned expansion, with its message.
struct Panic {
  std::string message;
};

// Expands one derive input through `zintel_v1_expand`, as the crate calls
// it: returns the expansion, a span of an input tree being that tree's own
// span in `item` (as the crate maps them onto its spans). Throws Panic when
// the expansion was abandoned, and std::runtime_error (WireError for a reply
// that does not decode) with the engine's message for an internal error.
TokenStream expand(const TokenStream& item, uint8_t flags = 0);

}  // namespace zintel::host::wire
