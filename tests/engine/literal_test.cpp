// String literal values, new literals, and the White_Space trimming used to
// clean doc comments.
#include "platform/literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/unicode.h"

namespace zintel {
namespace {

TEST(StringLiteralValue, DecodesEveryEscape) {
  struct Case {
    std::string source;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\n\r\t\\\0\'\"")", std::string("\n\r\t\\\0'\"", 7)},
      {R"("\x41\x7f")", "A\x7f"},
      {R"("\u{48}\u{e9}\u{1F600}\u{1_F6_00}")", "H\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"\"a\\\n    b\"", "ab"},     // line continuation eats the indentation
      {"\"a\\\r\n  \n b\"", "ab"},  // and blank lines after it
      {"\"two\nlines\"", "two\nlines"},
      {R"(r"raw \n")", "raw \\n"},
      {R"(r#"has "quotes""#)", "has \"quotes\""},
      {R"(r##"a "# b"##)", "a \"# b"},
      {R"("suffixed"abc)", "suffixed"},
      {R"("")", ""},
      // Not string literals, or malformed ones.
      {R"(b"bytes")", std::nullopt},
      {R"(br"bytes")", std::nullopt},
      {R"(c"cstr")", std::nullopt},
      {R"('c')", std::nullopt},
      {"12", std::nullopt},
      {R"("\x80")", std::nullopt},      // past ASCII in a str
      {R"("\u{D800}")", std::nullopt},  // surrogate
      {R"("\u{110000}")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("open)", std::nullopt},
      {R"(r#"open"")", std::nullopt},
      {R"("a" "b")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(string_literal_value(c.source), c.value);
  }
}

TEST(StringLiteralSource, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(string_literal_source("a \"b\" \\ c"), R"("a \"b\" \\ c")");
  EXPECT_EQ(string_literal_source(std::string("\n\r\t\0\x1b\x7f", 6)), R"("\n\r\t\0\u{1b}\u{7f}")");
  EXPECT_EQ(string_literal_source("\xC2\x85 caf\xC3\xA9 {x}"), "\"\\u{85} caf\xC3\xA9 {x}\"");
  EXPECT_EQ(string_literal_source(""), "\"\"");
  // Bytes that are not UTF-8 (a stray continuation byte, a sequence cut
  // short at the end) have no escape and are kept where they were.
  EXPECT_EQ(string_literal_source("\xFFq\n\x80r\xC3"), "\"\xFFq\\n\x80r\xC3\"");
}

// What Rust's Debug formatting escapes is written as an escape, so that no
// lint of rustc (text_direction_codepoint_in_literal among them) fires on a
// literal the engine writes; printable text stays as it is.
TEST(StringLiteralSource, EscapesWhatDoesNotPrint) {
  struct Case {
    const char* value;
    const char* source;
  };
  const Case cases[] = {
      {"a\u202Eb", R"("a\u{202e}b")"},  // text direction: U+202A..U+202E
      {"\u202A\u202D", R"("\u{202a}\u{202d}")"},
      {"c\u2066d\u2069", R"("c\u{2066}d\u{2069}")"},  // U+2066..U+2069
      {"zero\u200Bwidth\uFEFF", R"("zero\u{200b}width\u{feff}")"},
      {"\u00AD\u061C\u200E", R"("\u{ad}\u{61c}\u{200e}")"},  // other format characters
      {"line\u2028para\u2029", R"("line\u{2028}para\u{2029}")"},
      {"nb\u00A0sp\u3000 ok", R"("nb\u{a0}sp\u{3000} ok")"},  // spaces but U+0020
      {"\uE000\U000F0000", R"("\u{e000}\u{f0000}")"},         // private use
      {"\U000E0001\U000E007F", R"("\u{e0001}\u{e007f}")"},    // tags
      {"\u0378\U0010FFFF", R"("\u{378}\u{10ffff}")"},         // unassigned
      {"\u0301e", R"("\u{301}e")"},  // a combining mark first would join the quote
      // Printable text, combining marks after a letter included.
      {"e\u0301 gr\u00F6\u00DFe \u540D\u524D \U0001F600 \u0928\u092E\u0938\u094D",
       "\"e\u0301 gr\u00F6\u00DFe \u540D\u524D \U0001F600 \u0928\u092E\u0938\u094D\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(string_literal_source(c.value), c.source);
    EXPECT_EQ(string_literal_value(string_literal_source(c.value)), c.value);
  }
}

TEST(StringLiteralSource, RoundTripsThroughTheDecoder) {
  const std::string values[] = {"", "x {} y", std::string("\0\x01\"\\\n", 5), "\xE2\x80\xA8 ok"};
  for (const std::string& value : values) {
    EXPECT_EQ(string_literal_value(string_literal_source(value)), value);
  }
}

TEST(TrimWhiteSpace, UsesTheUnicodeProperty) {
  EXPECT_EQ(trim_white_space(" \t\r\n x y \x0b\x0c"), "x y");
  // NO-BREAK SPACE, EM SPACE, IDEOGRAPHIC SPACE, NEXT LINE are white space.
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80\xC2\x85"), "x");
  // ZERO WIDTH SPACE is not.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  EXPECT_EQ(trim_white_space("   "), "");
  // Invalid UTF-8 is kept, not misread.
  EXPECT_EQ(trim_white_space("\x80 x \xA0"), "\x80 x \xA0");
}

}  // namespace
}  // namespace zintel
