// The C functions the Rust crate calls. Nothing may unwind out of them: every
// exception, a panic of the expansion included, becomes a status and a
// message in a buffer the crate frees through `zintel_v1_free`.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "boundary/wire.h"
#include "lib.h"
#include "platform/panic.h"

namespace {

using zintel::wire::Status;

// Hands `prefix` followed by `body` to the caller in a fresh buffer. Does not
// throw: it runs inside the handlers below.
uint32_t reply(Status status, std::string_view prefix, std::string_view body, uint8_t** out,
               size_t* out_len) noexcept {
  size_t len = prefix.size() + body.size();
  auto* buffer = static_cast<uint8_t*>(std::malloc(len == 0 ? 1 : len));
  if (buffer == nullptr) return zintel::wire::kInternalError;  // no buffer: out of memory
  if (!prefix.empty()) std::memcpy(buffer, prefix.data(), prefix.size());
  if (!body.empty()) std::memcpy(buffer + prefix.size(), body.data(), body.size());
  *out = buffer;
  *out_len = len;
  return status;
}

}  // namespace

extern "C" uint32_t zintel_v1_expand(const uint8_t* input, size_t input_len, uint8_t** out,
                                     size_t* out_len) noexcept {
  using namespace zintel;
  if (out == nullptr || out_len == nullptr) return wire::kInternalError;
  *out = nullptr;
  *out_len = 0;
  try {
    std::vector<const TokenTree*> table;  // the input's trees in pre-order
    uint8_t flags = 0;
    TokenStream stream = wire::decode_input(input, input_len, &table, &flags);
    TokenStream expansion = derive_error(
        stream, (flags & wire::kAbortsAsErrors) != 0 ? Aborts::kCompileError : Aborts::kPanic);
    std::vector<uint8_t> bytes = wire::encode_output(expansion, table);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return reply(wire::kOk, {}, view, out, out_len);
  } catch (const Panic& panic) {
    return reply(wire::kPanic, {}, panic.message, out, out_len);
  } catch (const wire::WireError& error) {
    return reply(wire::kInternalError, {}, error.what(), out, out_len);
  } catch (const std::bad_alloc&) {
    return reply(wire::kInternalError, "out of memory", {}, out, out_len);
  } catch (const std::exception& error) {
    return reply(wire::kInternalError, "unexpected C++ exception: ", error.what(), out, out_len);
  } catch (...) {
    return reply(wire::kInternalError, "unexpected C++ exception", {}, out, out_len);
  }
}

extern "C" void zintel_v1_free(uint8_t* buffer, size_t /*len*/) noexcept { std::free(buffer); }
