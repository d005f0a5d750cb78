// libFuzzer target for the lexer.
//
// Any input must either be refused with a position inside the text, or give
// trees whose spans and origins are all accounted for; and the canonical text
// of those trees must lex again to the very same text (printing loses nothing
// that the lexer distinguishes: spacing, lifetimes, literal texts, groups).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/support.h"
#include "host/lexer.h"
#include "host/text.h"

namespace {

[[noreturn]] void fail(const char* what) { zintel::fuzz::fail("lexer_fuzz", what); }

// Walks the trees in pre-order; every origin must be the next index and
// every span an entry of the table.
void check_trees(const zintel::host::TokenStream& stream, const zintel::host::Lexed& lexed) {
  uint32_t next = 0;
  zintel::host::for_each_preorder(stream, [&](const zintel::host::TokenTree& tree) {
    if (tree.origin() != next++) fail("origins are not the pre-order indices");
    const zintel::host::Span span = tree.span();
    if (!span.is_input() || span.input_index() >= lexed.spans.size()) fail("span out of table");
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  zintel::host::LexResult result = zintel::host::lex(source);
  if (const zintel::host::LexError* error = std::get_if<zintel::host::LexError>(&result)) {
    if (error->message.empty()) fail("error without a message");
    if (error->position.offset > size || error->position.line == 0 || error->position.column == 0) {
      fail("error position outside the text");
    }
    return 0;
  }
  const zintel::host::Lexed& lexed = std::get<zintel::host::Lexed>(result);
  for (const zintel::host::SourceRange& range : lexed.spans) {
    if (range.start.offset > range.end.offset || range.end.offset > size) fail("bad source range");
  }
  check_trees(lexed.tokens, lexed);

  const std::string text = zintel::host::to_text(lexed.tokens);
  zintel::host::LexResult again = zintel::host::lex(text);
  if (!std::holds_alternative<zintel::host::Lexed>(again)) fail("canonical text does not lex");
  if (zintel::host::to_text(std::get<zintel::host::Lexed>(again).tokens) != text) {
    fail("canonical text lexes to different tokens");
  }
  return 0;
}
