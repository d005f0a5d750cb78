// libFuzzer target for the C ABI: raw bytes into `zintel_v1_expand`, as the
// crate would hand them over, seeded with real encoded items.
//
// Whatever the bytes, the call must return one of its statuses with a buffer
// to free; a well-formed input must expand to an output that the crate's
// side decodes against the input's own table of trees (every reference and
// every span in range), and malformed input must be refused as such.
#include <cstddef>
#include <cstdint>

#include "fuzz/support.h"
#include "host/wire_peer.h"

namespace {

[[noreturn]] void fail(const char* what) { zintel::fuzz::fail("wire_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zintel::host;
  uint8_t* out = nullptr;
  size_t out_len = 0;
  uint32_t status = zintel_v1_expand(data, size, &out, &out_len);
  bool well_formed = true;
  TokenStream input;
  uint8_t flags = 0;
  try {
    input = wire::decode_input(data, size, &flags);
  } catch (const wire::WireError&) {
    well_formed = false;
  }
  switch (status) {
    case wire::kOk: {
      if (!well_formed) fail("malformed input expanded");
      try {
        (void)wire::decode_output(out, out_len, wire::preorder(input));
      } catch (const wire::WireError&) {
        fail("output the crate cannot decode");
      }
      break;
    }
    case wire::kPanic:
      if (!well_formed) fail("malformed input reached the expansion");
      if ((flags & wire::kAbortsAsErrors) != 0) fail("a panic where a compile error was asked for");
      break;
    case wire::kInternalError:
      // Malformed input, or out of memory.
      break;
    default:
      fail("unknown status");
  }
  zintel_v1_free(out, out_len);
  return 0;
}
