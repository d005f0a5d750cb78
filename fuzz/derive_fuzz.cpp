// libFuzzer target for the whole engine: lexed input through the entry.
//
// Whatever the item, the entry must return tokens or throw Panic; every
// span it hands back must be the call site, the mixed site or an entry of
// the input's table, and a tree that claims to be a copy of an input tree
// must name one that exists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "fuzz/support.h"
#include "host/lexer.h"
#include "lib.h"
#include "platform/panic.h"

namespace {

[[noreturn]] void fail(const char* what) { zintel::fuzz::fail("derive_fuzz", what); }

uint32_t count_trees(const zintel::TokenStream& stream) {
  uint32_t n = 0;
  zintel::for_each_preorder(stream, [&n](const zintel::TokenTree&) {
    ++n;
    return true;
  });
  return n;
}

void check_output(const zintel::TokenStream& stream, size_t spans, uint32_t trees) {
  zintel::for_each_preorder(stream, [&](const zintel::TokenTree& tree) {
    const zintel::Span span = tree.span();
    if (span.is_input() && span.input_index() >= spans) fail("span outside the input's table");
    if (span.is_located() && span.location().input_index() >= spans) {
      fail("located span outside the input's table");
    }
    if (tree.origin() != zintel::kNoOrigin && tree.origin() >= trees) fail("copy of no input tree");
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  zintel::LexResult result = zintel::lex(source);
  const auto* lexed = std::get_if<zintel::Lexed>(&result);
  if (lexed == nullptr) return 0;
  try {
    zintel::TokenStream out = zintel::derive_error(lexed->tokens);
    check_output(out, lexed->spans.size(), count_trees(lexed->tokens));
  } catch (const zintel::Panic&) {
    // A malformed attribute: the expected way to refuse it.
  }
  return 0;
}
