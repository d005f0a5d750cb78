// The C functions the Rust crate calls. Nothing may unwind out of them: a
// failure of the engine's, and anything the C++ library might still throw,
// becomes a status and a message in a buffer the crate frees through
// `zintel_v1_free`.
#include <cstdlib>
#include <cstring>

#include "base/arena.h"
#include "boundary/decode.h"
#include "boundary/encode.h"
#include "boundary/wire.h"
#include "derive/derive.h"

namespace {

using zintel::Str;

// Hands `text` to the caller in a fresh buffer, with `status`.
uint32_t reply(uint32_t status, Str text, uint8_t** out, size_t* out_len) noexcept {
  auto* buffer = static_cast<uint8_t*>(std::malloc(text.size == 0 ? 1 : text.size));
  if (buffer == nullptr) return zintel::wire::kInternalError;  // no buffer: out of memory
  if (text.size != 0) std::memcpy(buffer, text.data, text.size);
  *out = buffer;
  *out_len = text.size;
  return status;
}

uint32_t expand(const uint8_t* input, size_t input_len, uint8_t** out, size_t* out_len) {
  using namespace zintel;
  Arena arena;
  Request request;
  Failure fail;
  if (!decode(input, input_len, arena, request, fail)) {
    return reply(zintel::wire::kInternalError, fail.text, out, out_len);
  }
  // The reply of a documented item is about 2.6 times its request, and the
  // implementation's fixed text is some 500 bytes: one buffer holds it. A
  // large request is mostly trees that go back by reference, and the buffer
  // grows if it must.
  const size_t room = input_len < (size_t{1} << 18) ? 3 * input_len + 512 : size_t{1} << 20;
  Out expansion(request.tokens.size, room);
  const Aborts aborts = (request.flags & zintel::wire::kAbortsAsErrors) == 0  ? Aborts::Panic
                        : (request.flags & zintel::wire::kLocatedAborts) != 0 ? Aborts::Located
                                                                              : Aborts::AtCallSite;
  if (!derive(request.tokens, aborts, arena, expansion, fail)) {
    uint32_t status =
        fail.kind == FailKind::Panic ? zintel::wire::kPanic : zintel::wire::kInternalError;
    return reply(status, fail.text, out, out_len);
  }
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!expansion.take(bytes, size)) {
    return reply(zintel::wire::kInternalError, expansion.fault(), out, out_len);
  }
  *out = bytes;
  *out_len = size;
  return zintel::wire::kOk;
}

}  // namespace

extern "C" uint32_t zintel_v1_expand(const uint8_t* input, size_t input_len, uint8_t** out,
                                     size_t* out_len) noexcept {
  if (out == nullptr || out_len == nullptr) return zintel::wire::kInternalError;
  *out = nullptr;
  *out_len = 0;
  try {
    return expand(input, input_len, out, out_len);
  } catch (...) {
    return reply(zintel::wire::kInternalError, zintel::str("unexpected C++ exception"), out,
                 out_len);
  }
}

extern "C" void zintel_v1_free(uint8_t* buffer, size_t /*len*/) noexcept { std::free(buffer); }
