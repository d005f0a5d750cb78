// The lexical facts of front/lex.h: keywords, punctuation, UTF-8, the
// Unicode sets under their names, and the escape grammar of string literals
// in both directions.
#include "front/lex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "front/tokens.h"

namespace zintel {
namespace {

Str str_of(std::string_view s) { return Str{s.data(), static_cast<uint32_t>(s.size())}; }
std::string text(Str s) { return std::string(s.data, s.size); }

// The word lists are packed by length; every word must still be found, and
// nothing that merely shares a length, a prefix or a first letter with one.
TEST(Keywords, EveryKeywordAndNothingElse) {
  const char* strict[] = {"as",     "async",  "await", "break",  "const",  "continue", "crate",
                          "dyn",    "else",   "enum",  "extern", "false",  "fn",       "for",
                          "if",     "impl",   "in",    "let",    "loop",   "match",    "mod",
                          "move",   "mut",    "pub",   "ref",    "return", "self",     "Self",
                          "static", "struct", "super", "trait",  "true",   "type",     "unsafe",
                          "use",    "where",  "while"};
  const char* reserved[] = {"abstract", "become",   "box",  "do",  "final",
                            "macro",    "override", "priv", "try", "typeof",
                            "unsized",  "virtual",  "yield"};
  for (const char* word : strict) {
    EXPECT_TRUE(is_strict_keyword(str(word))) << word;
    EXPECT_FALSE(is_reserved_keyword(str(word))) << word;
    EXPECT_EQ(is_keyword(str(word)), !(str(word) == "true" || str(word) == "false")) << word;
  }
  for (const char* word : reserved) {
    EXPECT_TRUE(is_reserved_keyword(str(word))) << word;
    EXPECT_FALSE(is_strict_keyword(str(word))) << word;
    EXPECT_TRUE(is_keyword(str(word))) << word;
  }
  for (const char* word :
       {"",    "_",   "a",      "i",       "gen",       "union",     "asy",    "a s",
        "ass", "fo",  "SELF",   "self ",   "abstracts", "overridee", "yields", "us",
        "inn", "typ", "virtua", "unsafe_", "e",         "d",         "contin", "continues"}) {
    EXPECT_FALSE(is_keyword(str(word))) << word;
    EXPECT_FALSE(is_strict_keyword(str(word))) << word;
  }
  // A word is its bytes, not a C string: one cut short of a keyword, or
  // running on past one, is no keyword.
  EXPECT_FALSE(is_keyword(Str{"forx", 4}));
  EXPECT_FALSE(is_keyword(Str{"fo\0", 3}));
  EXPECT_TRUE(is_keyword(Str{"fnord", 2}));
}

TEST(Keywords, TheKindsOfKeyword) {
  for (const char* word : {"async", "await", "dyn", "try"}) EXPECT_TRUE(is_2018_keyword(str(word)));
  for (const char* word : {"as", "union", "gen", "r#dyn"}) EXPECT_FALSE(is_2018_keyword(str(word)));
  for (const char* word : {"self", "Self", "super", "crate"}) {
    EXPECT_TRUE(is_path_keyword(str(word)));
    EXPECT_FALSE(can_be_raw(str(word)));
  }
  EXPECT_FALSE(can_be_raw(str("_")));
  for (const char* word : {"type", "match", "x", "dyn"}) EXPECT_TRUE(can_be_raw(str(word)));
}

// The mark the decoder gives an identifier, which the parser reads instead
// of the keyword lists: the 2018 keywords and `gen` are names (2015 code),
// `_` is reserved, and the path keywords may start a path.
TEST(Keywords, TheWordOfAnIdentifier) {
  const std::pair<const char*, Word> cases[] = {
      {"x", Word::Name},
      {"union", Word::Name},
      {"gen", Word::Name},
      {"async", Word::Name},
      {"dyn", Word::Name},
      {"try", Word::Name},
      {"_", Word::Reserved},
      {"struct", Word::Reserved},
      {"fn", Word::Reserved},
      {"abstract", Word::Reserved},
      {"yield", Word::Reserved},
      {"true", Word::Name},
      {"self", Word::PathKeyword},
      {"Self", Word::PathKeyword},
      {"super", Word::PathKeyword},
      {"crate", Word::PathKeyword},
      {"_x", Word::Name},
      {"a", Word::Name},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(word_of(str(word)), expected) << word;
}

TEST(Punctuation, ExactlyTheCompilersCharacters) {
  const std::string_view accepted = "=<>!~+-*/%^&|@.,;:#$?'";
  for (int c = 0; c < 256; ++c) {
    bool expected = c != 0 && accepted.find(static_cast<char>(c)) != std::string_view::npos;
    EXPECT_EQ(is_punct_char(static_cast<uint8_t>(c)), expected) << c;
  }
}

TEST(Utf8, DecodesStrictlyAndSaysHowLong) {
  struct Case {
    std::string bytes;
    uint32_t code;
    uint32_t len;
  };
  const Case cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x80\xA8", 0x2028, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\x80", kNotUtf8, 1},          // overlong
      {"\xE0\x80\x80", kNotUtf8, 1},      // overlong
      {"\xF0\x80\x80\x80", kNotUtf8, 1},  // overlong
      {"\xED\xA0\x80", kNotUtf8, 1},      // surrogate
      {"\xF4\x90\x80\x80", kNotUtf8, 1},  // past U+10FFFF
      {"\xF5\x80\x80\x80", kNotUtf8, 1},
      {"\x80", kNotUtf8, 1},  // a continuation byte first
      {"\xC3", kNotUtf8, 1},  // cut short
      {"\xE2\x80", kNotUtf8, 1},
      {"\xC3\x28", kNotUtf8, 1},  // no continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    uint32_t len = 0;
    EXPECT_EQ(decode_utf8(str_of(c.bytes), 0, len), c.code);
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(is_utf8(str_of(c.bytes)), c.code != kNotUtf8);
    if (c.code != kNotUtf8) {
      char out[4];
      ASSERT_EQ(encode_utf8(c.code, out), c.len);
      EXPECT_EQ(std::string(out, c.len), c.bytes);
    }
  }
  char out[4];
  EXPECT_EQ(encode_utf8(0xD800, out), 0u);
  EXPECT_EQ(encode_utf8(0x110000, out), 0u);
  EXPECT_EQ(utf8_prefix(str_of("ab\xC3\xA9"
                               "c\xED\xA0\x80x")),
            5u);
  EXPECT_EQ(utf8_prefix(str_of("")), 0u);
}

// The two white-space sets go by their Unicode names, and differ.
TEST(WhiteSpace, EachSetUnderItsName) {
  struct Case {
    uint32_t code;
    bool white_space;
    bool pattern;
  };
  const Case cases[] = {
      {' ', true, true},     {'\t', true, true},    {'\n', true, true},     {0x0B, true, true},
      {0x0C, true, true},    {'\r', true, true},    {0x85, true, true},     {0x2028, true, true},
      {0x2029, true, true},  {0xA0, true, false},   {0x1680, true, false},  {0x2000, true, false},
      {0x200A, true, false}, {0x202F, true, false}, {0x205F, true, false},  {0x3000, true, false},
      {0x200E, false, true}, {0x200F, false, true}, {0x200B, false, false}, {0xFEFF, false, false},
      {'x', false, false},   {0x0E, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_white_space(c.code), c.white_space) << c.code;
    EXPECT_EQ(is_pattern_white_space(c.code), c.pattern) << c.code;
  }
}

TEST(WhiteSpace, TrimUsesWhiteSpace) {
  EXPECT_EQ(text(trim_white_space(str(" \t\r\n x y \x0b\x0c"))), "x y");
  // NO-BREAK SPACE, EM SPACE, IDEOGRAPHIC SPACE, NEXT LINE are white space.
  EXPECT_EQ(text(trim_white_space(str("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80\xC2\x85"))), "x");
  // ZERO WIDTH SPACE and LEFT-TO-RIGHT MARK are not.
  EXPECT_EQ(text(trim_white_space(str("\xE2\x80\x8Bx\xE2\x80\x8E"))), "\xE2\x80\x8Bx\xE2\x80\x8E");
  EXPECT_EQ(text(trim_white_space(str("   "))), "");
  // Invalid UTF-8 is kept, not misread.
  EXPECT_EQ(text(trim_white_space(str("\x80 x \xA0"))), "\x80 x \xA0");
}

TEST(Xid, TheIdentifierCharacters) {
  for (uint32_t c : {0x61u, 0x5Au, 0xE9u, 0x540Du, 0x1E900u}) EXPECT_TRUE(is_xid_start(c)) << c;
  for (uint32_t c : {0x5Fu, 0x30u, 0x2Du, 0x301u, 0x1F600u}) EXPECT_FALSE(is_xid_start(c)) << c;
  for (uint32_t c : {0x61u, 0x5Fu, 0x30u, 0x301u, 0x540Du}) EXPECT_TRUE(is_xid_continue(c)) << c;
  for (uint32_t c : {0x2Du, 0x20u, 0x200Bu, 0x1F600u}) EXPECT_FALSE(is_xid_continue(c)) << c;
}

std::optional<std::string> cook(const std::string& source) {
  Arena arena;
  Str value;
  if (!cook_string(str_of(source), arena, value)) return std::nullopt;
  return text(value);
}

std::string written(const std::string& value) {
  Arena arena;
  return text(string_literal_source(str_of(value), arena));
}

TEST(CookString, DecodesEveryEscape) {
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
      {R"(r#"x"#suffix)", "x"},
      {R"("")", ""},
      // Not string literals, or malformed ones.
      {R"(b"bytes")", std::nullopt},
      {R"(br"bytes")", std::nullopt},
      {R"(c"cstr")", std::nullopt},
      {R"('c')", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
      {R"("\x80")", std::nullopt},  // past ASCII in a str
      {R"("\xg0")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\u{D800}")", std::nullopt},  // surrogate
      {R"("\u{110000}")", std::nullopt},
      {R"("\u{1234567}")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\u{_1}")", std::nullopt},
      {R"("\u41")", std::nullopt},
      {R"("\u{41")", std::nullopt},
      {"\"a\\\rb\"", std::nullopt},  // a bare CR after the backslash
      {R"("\q")", std::nullopt},
      {R"("\)", std::nullopt},
      {R"("open)", std::nullopt},
      {R"(r#"open"")", std::nullopt},
      {R"(r#x"#)", std::nullopt},
      {R"("a" "b")", std::nullopt},
      {R"(r"a" b)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(cook(c.source), c.value);
  }
}

TEST(CookString, ARawStringIsAViewOfItsSource) {
  Arena arena;
  const char* source = "r#\"as written\"#";
  Str value;
  ASSERT_TRUE(cook_string(str(source), arena, value));
  EXPECT_EQ(value.data, source + 3);
  EXPECT_EQ(text(value), "as written");
}

TEST(StringLiteralSource, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(written("a \"b\" \\ c"), R"("a \"b\" \\ c")");
  EXPECT_EQ(written(std::string("\n\r\t\0\x1b\x7f", 6)), R"("\n\r\t\0\u{1b}\u{7f}")");
  EXPECT_EQ(written("\xC2\x85 caf\xC3\xA9 {x}"), "\"\\u{85} caf\xC3\xA9 {x}\"");
  EXPECT_EQ(written(""), "\"\"");
  // Bytes that are not UTF-8 (a stray continuation byte, a sequence cut
  // short at the end) have no escape and are kept where they were.
  EXPECT_EQ(written("\xFFq\n\x80r\xC3"), "\"\xFFq\\n\x80r\xC3\"");
  // The room it takes for the worst case, and no more once written.
  Arena arena;
  std::string controls(1000, '\x1b');
  Str out = string_literal_source(str_of(controls), arena);
  EXPECT_EQ(out.size, 2u + 6u * 1000u);
  const char* next = arena.alloc<char>(1);
  EXPECT_EQ(next, out.data + out.size);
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
    EXPECT_EQ(written(c.value), c.source);
    EXPECT_EQ(cook(written(c.value)), c.value);
  }
}

TEST(StringLiteralSource, RoundTripsThroughTheCooking) {
  const std::string values[] = {"", "x {} y", std::string("\0\x01\"\\\n", 5), "\xE2\x80\xA8 ok"};
  for (const std::string& value : values) EXPECT_EQ(cook(written(value)), value);
}

}  // namespace
}  // namespace zintel
