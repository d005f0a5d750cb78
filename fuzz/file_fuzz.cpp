// libFuzzer target for whole-file expansion: the search for derives, the
// expansion of each, and the layout of the printed file.
//
// Whatever the file, the printed text must hold the file's own text in
// order (blanks aside: those between an item and code after it on the same
// line give way to a line break), and a file in which nothing is expanded
// must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "fuzz/support.h"
#include "host/derive_sites.h"
#include "host/expand_file.h"
#include "host/lexer.h"

namespace {

[[noreturn]] void fail(const char* what) { zintel::fuzz::fail("file_fuzz", what); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether `text`, blanks left out, is a subsequence of `printed`.
bool holds_in_order(const std::string& text, const std::string& printed) {
  size_t p = 0;
  for (char c : text) {
    if (is_blank(c)) continue;
    while (p < printed.size() && printed[p] != c) ++p;
    if (p == printed.size()) return false;
    ++p;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zintel::host::LexResult lexed = zintel::host::lex(text);
  zintel::host::Lexed* input = std::get_if<zintel::host::Lexed>(&lexed);
  if (!input) return 0;
  const bool any_site = !zintel::host::find_derive_sites(input->tokens).empty();
  std::ostringstream out, err;
  const int status =
      zintel::host::expand_file(text, std::move(*input), "f.rs", std::nullopt, out, err);
  if (status != 0 && status != 1) fail("an exit status other than 0 or 1 without --item");
  if (!any_site && out.str() != text) fail("a file without derives did not come back as it was");
  if (!holds_in_order(text, out.str())) fail("the printed file lost text of the input");
  return 0;
}
