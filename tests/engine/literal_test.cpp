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

TEST(StringLiteralSource, EscapesOnlyQuotesBackslashesAndControls) {
  EXPECT_EQ(string_literal_source("a \"b\" \\ c"), R"("a \"b\" \\ c")");
  EXPECT_EQ(string_literal_source(std::string("\n\r\t\0\x1b\x7f", 6)), R"("\n\r\t\0\u{1b}\u{7f}")");
  EXPECT_EQ(string_literal_source("\xC2\x85 caf\xC3\xA9 {x}"), "\"\\u{85} caf\xC3\xA9 {x}\"");
  EXPECT_EQ(string_literal_source(""), "\"\"");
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
