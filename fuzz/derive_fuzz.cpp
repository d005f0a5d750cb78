// libFuzzer target for the whole engine: lexed input through the C ABI, as
// the crate sends it.
//
// Whatever the item, the engine must return tokens or a panic; what it
// returns must decode on the crate's side against the input's own table of
// trees: every span and every reference in range.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz/support.h"
#include "host/lexer.h"
#include "host/wire_peer.h"

namespace {

[[noreturn]] void fail(const char* what) { zintel::fuzz::fail("derive_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace host = zintel::host;
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  host::LexResult result = host::lex(source);
  const auto* lexed = std::get_if<host::Lexed>(&result);
  if (lexed == nullptr) return 0;
  const std::vector<uint8_t> bytes = host::wire::encode_input(lexed->tokens);
  uint8_t* out = nullptr;
  size_t out_len = 0;
  const uint32_t status = zintel_v1_expand(bytes.data(), bytes.size(), &out, &out_len);
  if (status == host::wire::kOk) {
    try {
      (void)host::wire::decode_output(out, out_len, host::wire::preorder(lexed->tokens));
    } catch (const host::wire::WireError&) {
      fail("output the crate cannot decode");
    }
  } else if (status != host::wire::kPanic) {
    // A panic is how a malformed attribute is refused; anything else is not.
    fail("a lexed item was refused");
  }
  zintel_v1_free(out, out_len);
  return 0;
}
