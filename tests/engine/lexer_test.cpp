// The lexer: what Rust source becomes as derive input (canonical text of the
// tokens), where each token's span points, and the errors with positions.
#include "host/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "host/text.h"

namespace zintel::host {
namespace {

// Canonical text of the tokens, or "error: MESSAGE @LINE:COL".
std::string lex_text(const std::string& source, const SpanTagger& tagger = nullptr) {
  // Both outcomes come back as text, so a table row whose source unexpectedly fails to lex shows
  // the lexer's message and position in the mismatch instead of stopping the test. A failing `a )`
  // would read "error: unexpected closing delimiter `)` @1:3".
  LexResult result = lex(source);
  if (const LexError* error = std::get_if<LexError>(&result)) {
    return "error: " + error->message + " @" + std::to_string(error->position.line) + ":" +
           std::to_string(error->position.column);
  }
  // std::get throws on the wrong alternative; the early return above leaves Lexed as the one the
  // variant holds here. A null tagger, the default, prints the tokens without tags.
  return to_text(std::get<Lexed>(result).tokens, tagger);
}

// For tests that need a successful lex. A failure is recorded against the running test and an
// empty Lexed is returned, so the caller carries on: one that indexes the tokens has to assert
// their count first, as DocCommentTokens and TreeDetails do.
Lexed lex_ok(const std::string& source) {
  LexResult result = lex(source);
  if (const LexError* error = std::get_if<LexError>(&result)) {
    // ADD_FAILURE and not a fatal ASSERT, because the ASSERT macros contain a plain `return;` and
    // compile only in functions returning void.
    ADD_FAILURE() << "does not lex: " << source << "\n  " << error->message;
    return {};
  }
  // std::get yields an lvalue reference into the local variant; the move takes the tokens and
  // spans out of it, where a plain return would ask for a copy.
  return std::move(std::get<Lexed>(result));
}

// One row of the two success tables. In TokensAsTheDeriveSeesThem `text` is the plain canonical
// text, in SpansCoverEachTokensText the same text with a range on each token. The fields are C
// strings, so a source with a NUL in it would be cut there; such rows need a std::string with an
// explicit length, as MustFail has.
struct RoundTrip {
  const char* source;
  const char* text;
  const char* why;
};

// Spacing in the expected text is how jointness is checked: a joint punct is printed against its
// successor and an alone one is followed by a space. `a+=b` gives `a += b`, since `+` is joint to
// `=` and `=` is alone before an identifier. An empty group prints as `()`, a filled one with
// spaces inside its delimiters.
TEST(Lexer, TokensAsTheDeriveSeesThem) {
  // Some byte strings below are split into adjacent literals. A C++ `\x` escape takes every hex
  // digit that follows, so `\x8E` directly followed by `b` would be read as one longer escape;
  // closing the literal between them keeps the bytes apart.
  const RoundTrip cases[] = {
      {"", "", "nothing at all"},
      {"struct Foo_1 _ x", "struct Foo_1 _ x", "identifiers and keywords; `_` is an identifier"},
      {"r#type r#x", "r#type r#x", "raw identifiers"},
      {"caf\xC3\xA9 \xC3\x9C\xC3\xB1 x\xD9\xA3", "caf\xC3\xA9 \xC3\x9C\xC3\xB1 x\xD9\xA3",
       "non-ASCII identifiers (XID start and continue)"},
      // Jointness: a punct is joint only when another punct follows at once.
      {"a::b", "a :: b", "`::` is a joint `:` and an alone `:`"},
      {"x => y -> z", "x => y -> z", "fat and thin arrows"},
      {"a+=b<<=c..=d...", "a += b <<= c ..= d ...", "longer operator runs"},
      {"#![x]", "#! [ x ]", "`#` before `!` is joint; before a group, alone"},
      {"+ +", "+ +", "whitespace ends a run"},
      {"a+/**/+b", "a + + b", "so does a comment"},
      {"+//x\n+", "+ +", "and a line comment"},
      {"*/", "*/", "`*` `/` outside a comment is two puncts"},
      {"&'a T", "& 'a T", "a punct before a lifetime is alone"},
      {"$x ? ~ @ % ^ |", "$ x ? ~ @ % ^ |", "the rarer punctuation characters"},
      // Lifetimes against character literals.
      {"'a", "'a", "a lifetime is a joint `'` and an identifier"},
      {"'a'", "'a'", "a character literal"},
      {"<'a, 'b>", "< 'a , 'b >", "lifetimes in generics"},
      {"'static '_ 'r#a", "'static '_ 'r#a", "named, anonymous and raw lifetimes"},
      {"'\\'' '\\n' '\\u{1F600}' '\xC3\xA9'", "'\\'' '\\n' '\\u{1F600}' '\xC3\xA9'",
       "escaped and non-ASCII characters"},
      {"b'x' b'\\xff'", "b'x' b'\\xff'", "byte characters"},
      // Numbers.
      {"1 1u8 1.0 1.0f32 1e5 1E+5 1.5e-3 2.", "1 1u8 1.0 1.0f32 1e5 1E+5 1.5e-3 2.",
       "integers and floats with suffixes"},
      {"0x1F 0o7 0b1010 1_000 0xffu32 1foo", "0x1F 0o7 0b1010 1_000 0xffu32 1foo",
       "bases, separators, any suffix"},
      {"1..2 1.foo() x.0.1", "1 .. 2 1 . foo () x . 0.1",
       "a dot followed by a dot or an identifier is not part of the number"},
      // Strings.
      {R"("a\"b\\" "x"suffix)", R"("a\"b\\" "x"suffix)", "escapes and a suffix"},
      {"\"two\nlines\" \"joined \\\n   here\"", "\"two\nlines\" \"joined \\\n   here\"",
       "line breaks and line continuations are kept as written"},
      {R"(r"x" r#"a"b"# r##"a"#b"##)", R"(r"x" r#"a"b"# r##"a"#b"##)",
       "raw strings end at a quote followed by as many `#` as they began with"},
      {R"(b"x\xff" br"x" br#"x"# c"x\u{e9}" cr"x" cr#"x"#)",
       R"(b"x\xff" br"x" br#"x"# c"x\u{e9}" cr"x" cr#"x"#)", "byte and C strings"},
      // Groups and comments.
      {"( [ { } ] ) ()", "( [ {} ] ) ()", "nested and empty groups"},
      {"a /* x /* y */ z */ b", "a b", "block comments nest"},
      {"a // x\nb", "a b", "a line comment ends at the line break"},
      {"a\r\nb", "a b", "CR LF is a line break"},
      {"\"a\r\nb\" r\"c\r\nd\"", "\"a\nb\" r\"c\nd\"", "CR LF inside a literal becomes LF"},
      {"\xEF\xBB\xBFstruct", "struct", "a byte-order mark is skipped"},
      {"a\xE2\x80\x8E"
       "b\xE2\x80\xA8"
       "c\t\x0B\x0C"
       "d",
       "a b c d", "Pattern_White_Space: LRM, LINE SEPARATOR, tabs, form feed"},
      // Doc comments become attributes.
      {"/// text", "# [ doc = \" text\" ]", "outer line doc: the text after `///`"},
      {"///text\n", "# [ doc = \"text\" ]", "no space, no line break in the value"},
      {"///", "# [ doc = \"\" ]", "an empty doc line"},
      {"//! inner", "# ! [ doc = \" inner\" ]", "inner line doc; `#` and `!` both alone"},
      {"/** block */", "# [ doc = \" block \" ]", "outer block doc: between `/**` and `*/`"},
      {"/*! inner */", "# ! [ doc = \" inner \" ]", "inner block doc"},
      {"/**\n * a\n */", "# [ doc = \"\\n * a\\n \" ]", "a block doc keeps its lines"},
      {"/** a /* b */ c */", "# [ doc = \" a /* b */ c \" ]", "nested comments are text"},
      {"/**\r\n a\r\n*/", "# [ doc = \"\\n a\\n\" ]", "CR LF inside a block doc"},
      {"/// x\r\n", "# [ doc = \" x\" ]", "the CR of CR LF is not in a line doc's value"},
      {"/// say \"hi\" \\ ok\t!", "# [ doc = \" say \\\"hi\\\" \\\\ ok\\t!\" ]",
       "the value is written as a plain string literal"},
      {"//// x", "", "four slashes: a plain comment"},
      {"/*** x */", "", "three stars: a plain comment"},
      {"/**/ /***/", "", "empty block comments are not doc comments"},
      {"/*!*/", "# ! [ doc = \"\" ]", "an empty inner block doc is one"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every row that differs, each
  // with its reason and source.
  for (const RoundTrip& c : cases) {
    EXPECT_EQ(lex_text(c.source), c.text) << c.why << "\n  source: " << c.source;
  }
}

// Tags every token with its span's source range.
std::string ranges(const std::string& source) {
  // Lexed is kept in a local because a token's span is only an index; the line and column live in
  // lexed.spans, which the tagger below reads.
  Lexed lexed = lex_ok(source);
  auto pos = [](const Position& p) {
    return std::to_string(p.line) + ":" + std::to_string(p.column);
  };
  // The captures are by reference, which holds because both locals outlive this call. The return
  // type is spelled out since the two returns, a C string and a std::string, would not deduce to
  // one type. The `@` before each tag in the output comes from to_text, not from here.
  return to_text(lexed.tokens, [&lexed, &pos](Span span) -> std::string {
    // A span that is not an input span, or whose index is past the table, shows up as BAD in the
    // row's diff and is never used as an index. is_input() is asked first, as the index has a
    // meaning only for input spans.
    if (!span.is_input() || span.input_index() >= lexed.spans.size()) return "BAD";
    const SourceRange& r = lexed.spans[span.input_index()];
    return pos(r.start) + "-" + pos(r.end);
  });
}

// Lines and columns count from 1 and the end is exclusive: `ab` at the start of a line is 1:1-1:3.
// The e-acute rows fix that columns count characters, as three characters in five bytes end at
// column 4. A group's range is printed at its opening delimiter and the closing one has no tag.
TEST(Lexer, SpansCoverEachTokensText) {
  // In the doc comment row, `/// Hi` is six characters, so its range ends at 1:7, before the CR.
  // The CR LF still starts a new line, which puts `x` at 2:1.
  const RoundTrip cases[] = {
      {"ab  c", "ab@1:1-1:3 c@1:5-1:6", "identifiers"},
      {"\xC3\xA9t\xC3\xA9 x", "\xC3\xA9t\xC3\xA9@1:1-1:4 x@1:5-1:6",
       "columns count characters, not bytes"},
      {"\tx", "x@1:2-1:3", "a tab is one column"},
      {"a\r\n  b\n c", "a@1:1-1:2 b@2:3-2:4 c@3:2-3:3", "lines after CR LF and LF"},
      {"::", ":@1:1-1:2:@1:2-1:3", "every punct has its own span"},
      {"'ab", "'@1:1-1:4ab@1:2-1:4", "a lifetime's `'` spans it whole, the name only the name"},
      {"( x\n)", "(@1:1-2:2 x@1:3-1:4 )", "a group runs from delimiter to delimiter"},
      {"\"a\nbc\"", "\"a\nbc\"@1:1-2:4", "a literal over two lines"},
      {"r#x 1u8", "r#x@1:1-1:4 1u8@1:5-1:8", "raw identifier and suffix included"},
      {"/// Hi\r\nx", "#@1:1-1:7 [@1:1-1:7 doc@1:1-1:7 =@1:1-1:7 \" Hi\"@1:1-1:7 ] x@2:1-2:2",
       "every token of a doc comment bears the comment's span"},
      {"/** a\n*/", "#@1:1-2:3 [@1:1-2:3 doc@1:1-2:3 =@1:1-2:3 \" a\\n\"@1:1-2:3 ]",
       "a block doc comment over two lines"},
  };
  for (const RoundTrip& c : cases) {
    EXPECT_EQ(ranges(c.source), c.text) << c.why << "\n  source: " << c.source;
  }
}

// Takes one outer doc comment apart token by token. TokensAsTheDeriveSeesThem checks the same
// shape as text, which does not show that the generated tokens all refer to one span entry.
TEST(Lexer, DocCommentTokens) {
  Lexed lexed = lex_ok("  /// Hi\nstruct");
  // Fatal on purpose: the indexing below relies on these counts, and lex_ok returns an empty
  // result when the source does not lex.
  ASSERT_EQ(lexed.tokens.size(), 3u);
  ASSERT_EQ(lexed.spans.size(), 2u);  // the comment's and `struct`'s
  // Entries are made in source order, so the comment has index 0 although five trees are generated
  // from it: `#`, the brackets, `doc`, `=` and the literal.
  const Span doc = Span::input(0);

  const Punct* pound = lexed.tokens[0].punct();
  // punct(), like group(), ident() and literal(), gives a null pointer when the tree is of another
  // kind, so each is asserted before it is dereferenced.
  ASSERT_TRUE(pound);
  EXPECT_EQ(pound->ch, '#');
  EXPECT_EQ(pound->spacing, Spacing::Alone);
  EXPECT_EQ(pound->span, doc);

  const Group* brackets = lexed.tokens[1].group();
  ASSERT_TRUE(brackets);
  EXPECT_EQ(brackets->delimiter, Delimiter::Bracket);
  EXPECT_EQ(brackets->span, doc);
  // The stream inside the brackets is `doc`, `=`, literal; the fatal check guards the three
  // indexes that follow.
  ASSERT_EQ(brackets->stream.size(), 3u);
  EXPECT_TRUE(brackets->stream[0].is_ident("doc"));
  EXPECT_EQ(brackets->stream[0].span(), doc);
  ASSERT_TRUE(brackets->stream[1].is_punct('='));
  EXPECT_EQ(brackets->stream[1].punct()->spacing, Spacing::Alone);
  EXPECT_EQ(brackets->stream[1].span(), doc);
  ASSERT_TRUE(brackets->stream[2].literal());
  // A literal's text is its source spelling, quotes included. The space after `///` belongs to the
  // value.
  EXPECT_EQ(brackets->stream[2].literal()->text, "\" Hi\"");
  EXPECT_EQ(brackets->stream[2].span(), doc);

  EXPECT_TRUE(lexed.tokens[2].is_ident("struct"));
  // `struct` takes the next free entry. Its index is 1 and not 5, because the doc comment's trees
  // did not take one each.
  EXPECT_EQ(lexed.tokens[2].span(), Span::input(1));

  // The source starts with two spaces: columns count from 1 and give 3, offsets count from 0 and
  // give 2. `/// Hi` is six bytes long, so the exclusive end is column 9 and offset 8, which is
  // where the line break stands.
  const SourceRange& comment = lexed.spans[0];
  EXPECT_EQ(comment.start.line, 1u);
  EXPECT_EQ(comment.start.column, 3u);
  EXPECT_EQ(comment.start.offset, 2u);
  EXPECT_EQ(comment.end.column, 9u);
  EXPECT_EQ(comment.end.offset, 8u);
}

// Checks what canonical text leaves out: the raw flag, the spacing value and the numbering of
// trees.
TEST(Lexer, TreeDetails) {
  // The numbering to expect, in order: `r#type` 0, `'` 1, `a` 2, `(` 3, `x` 4, `[` 5, `y` 6, `z`
  // 7.
  Lexed lexed = lex_ok("r#type 'a ( x [ y ] ) z");
  const TokenStream& t = lexed.tokens;
  ASSERT_EQ(t.size(), 5u);
  ASSERT_TRUE(t[0].ident());
  // The prefix `r#` is held as a flag and the text is the bare name, so code that compares only
  // the text cannot tell `r#type` from `type`.
  EXPECT_TRUE(t[0].ident()->raw);
  EXPECT_EQ(t[0].ident()->text, "type");
  ASSERT_TRUE(t[1].is_punct('\''));
  // Joint is what ties the quote to the identifier after it; the pair is the lifetime, and there
  // is no separate lifetime token.
  EXPECT_EQ(t[1].punct()->spacing, Spacing::Joint);
  ASSERT_TRUE(t[2].ident());
  EXPECT_FALSE(t[2].ident()->raw);
  EXPECT_EQ(t[2].ident()->text, "a");

  // Origins number the trees in pre-order, a group before its contents.
  EXPECT_EQ(t[0].origin(), 0u);
  EXPECT_EQ(t[1].origin(), 1u);
  EXPECT_EQ(t[2].origin(), 2u);
  // At the top level the parenthesised group is one tree, at index 3; `x` and the brackets are
  // reachable only through its stream.
  const Group* paren = t[3].group();
  ASSERT_TRUE(paren);
  EXPECT_EQ(paren->origin, 3u);
  ASSERT_EQ(paren->stream.size(), 2u);
  EXPECT_EQ(paren->stream[0].origin(), 4u);
  const Group* bracket = paren->stream[1].group();
  ASSERT_TRUE(bracket);
  EXPECT_EQ(bracket->origin, 5u);
  EXPECT_EQ(bracket->stream[0].origin(), 6u);
  // `z` is the fifth top-level tree but has origin 7, as the group's three inner trees were
  // numbered before it.
  EXPECT_EQ(t[4].origin(), 7u);
  // Spans too: one entry per token, the group's made at its opening.
  EXPECT_EQ(paren->span, Span::input(3));
  // Here span index and origin agree, because every tree has an entry of its own. A doc comment
  // breaks that, as its trees share one entry.
  EXPECT_EQ(t[4].span(), Span::input(7));
  // Eight trees, eight entries: closing delimiters add none.
  EXPECT_EQ(lexed.spans.size(), 8u);
}

// One refused source. `source` is a std::string so that rows can hold a NUL byte, built with an
// explicit length, or be generated, such as the 256 `#` signs or the 100000 parentheses.
struct MustFail {
  std::string source;
  const char* message;
  uint32_t line;
  uint32_t column;
};

// Each source must fail with exactly this message at this position. The position is part of the
// contract, since a message at the wrong column would send the user to the wrong character.
TEST(Lexer, RefusesWhatRustcRefuses) {
  const MustFail cases[] = {
      // Unterminated things are reported where they start.
      {"x \"abc", "unterminated double quote string", 1, 3},
      {"b\"abc", "unterminated double quote byte string", 1, 1},
      {"c\"x", "unterminated C string", 1, 1},
      {"r#\"abc\"", "unterminated raw string", 1, 1},
      {"r##a\"", "found invalid character; only `#` is allowed in raw string delimitation: a", 1,
       4},
      {"r" + std::string(256, '#') + "\"x\"" + std::string(256, '#'),
       "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols", 1, 1},
      {"a\n /* x", "unterminated block comment", 2, 2},
      {"/* /* */", "unterminated block comment", 1, 1},
      {"/** x", "unterminated block doc-comment", 1, 1},
      {"'\\n", "unterminated character literal", 1, 1},
      {"b'x", "unterminated byte constant", 1, 1},
      // Delimiters.
      {"a )", "unexpected closing delimiter `)`", 1, 3},
      {"( ]", "mismatched closing delimiter `]`", 1, 3},
      {"{ (\n}", "mismatched closing delimiter `}`", 2, 1},
      {"{ x\n  ( y", "unclosed delimiter `(`", 2, 3},
      {std::string(100000, '('), "unclosed delimiter `(`", 1, 100000},
      // Characters that start no token.
      {"a `b`", "unknown start of token: `", 1, 3},
      {"\\", "unknown start of token: \\", 1, 1},
      {"a\xC2\xA0"
       "b",
       "unknown start of token: \\u{a0}", 1, 2},
      {"\xE2\x80\x8B", "unknown start of token: \\u{200b}", 1, 1},
      {std::string("x\0", 2), "unknown start of token: \\u{0}", 1, 2},
      // Carriage returns.
      {"a\rb", "bare CR not allowed", 1, 2},
      {"/// a\rb", "bare CR not allowed in doc-comment", 1, 6},
      {"/** a\r */", "bare CR not allowed in block doc-comment", 1, 6},
      {"\"a\rb\"", "bare CR not allowed in string, use \\r instead", 1, 3},
      {"r\"a\rb\"", "bare CR not allowed in raw string", 1, 4},
      // Character literals.
      {"''", "empty character literal", 1, 2},
      {"'ab'", "character literal may only contain one codepoint", 1, 2},
      {"b'ab'", "byte literal may only contain one byte", 1, 3},
      {"'''", "character constant must be escaped: `\\'`", 1, 2},
      {"'\t'", "character constant must be escaped: `\\t`", 1, 2},
      {"b'\n'", "byte constant must be escaped: `\\n`", 1, 3},
      {"b'\xC3\xA9'", "non-ASCII character in byte literal", 1, 3},
      // Escapes, reported at the backslash.
      {"'\\q'", "unknown character escape: `q`", 1, 2},
      {"\"ab\\ c\"", "unknown character escape: ` `", 1, 4},
      {"'\\\n'", "unknown character escape: `\\n`", 1, 2},
      {"\"\\x80\"", "out of range hex escape", 1, 2},
      {"'\\xff'", "out of range hex escape", 1, 2},
      {"\"\\x4\"", "numeric character escape is too short", 1, 2},
      {"\"\\xZ1\"", "invalid character in numeric character escape: `Z`", 1, 4},
      {"\"\\u{110000}\"", "invalid unicode character escape", 1, 2},
      {"\"\\u{D800}\"", "invalid unicode character escape", 1, 2},
      {"\"\\u{1234567}\"", "overlong unicode escape", 1, 2},
      {"\"\\u{}\"", "empty unicode escape", 1, 2},
      {"\"\\u{_1}\"", "invalid start of unicode escape: `_`", 1, 5},
      {"\"\\u1234\"", "incorrect unicode escape sequence", 1, 2},
      {"\"\\u{12\"", "unterminated unicode escape", 1, 2},
      {"\"\\u{12x}\"", "invalid character in unicode escape: `x`", 1, 7},
      {"b\"\\u{41}\"", "unicode escape in byte string", 1, 3},
      {"b\"\xC3\xA9\"", "non-ASCII character in byte string literal", 1, 3},
      {"br\"\xC3\xA9\"", "non-ASCII character in raw byte string literal", 1, 4},
      {"c\"a\\0\"", "null characters in C string literals are not supported", 1, 4},
      {"c\"\\x00\"", "null characters in C string literals are not supported", 1, 3},
      {"c\"\\u{0}\"", "null characters in C string literals are not supported", 1, 3},
      {std::string("cr\"\0\"", 5), "null characters in C string literals are not supported", 1, 4},
      // Numbers and lifetimes.
      {"'1a", "lifetimes cannot start with a number", 1, 1},
      {"0x", "no valid digits found for number", 1, 1},
      {"0b_u8", "no valid digits found for number", 1, 1},
      {"0b102", "invalid digit for a base 2 literal", 1, 5},
      {"0o78", "invalid digit for a base 8 literal", 1, 4},
      {"1e", "expected at least one digit in exponent", 1, 1},
      {"1.5E+x", "expected at least one digit in exponent", 1, 1},
      {"0x1.5", "hexadecimal float literal is not supported", 1, 1},
      {"0b1e3", "binary float literal is not supported", 1, 1},
      // Identifiers.
      {"foo\"x\"", "prefix `foo` is unknown", 1, 1},
      {"k#x", "prefix `k` is unknown", 1, 1},
      {"r'x'", "prefix `r` is unknown", 1, 1},
      {"r#self", "`self` cannot be a raw identifier", 1, 1},
      {"r#_", "`_` cannot be a raw identifier", 1, 1},
      // Columns after multi-byte characters; not UTF-8 at all.
      {"\xC3\xA9 \"", "unterminated double quote string", 1, 3},
      {"a\nb\xFF", "stream did not contain valid UTF-8", 2, 2},
      {"\xC0\x80", "stream did not contain valid UTF-8", 1, 1},          // overlong
      {"\xED\xA0\x80", "stream did not contain valid UTF-8", 1, 1},      // surrogate
      {"\xF4\x90\x80\x80", "stream did not contain valid UTF-8", 1, 1},  // past U+10FFFF
      {"\xE2\x82", "stream did not contain valid UTF-8", 1, 1},          // cut short
  };
  for (const MustFail& c : cases) {
    LexResult result = lex(c.source);
    // The pointer refers into `result`, which is declared inside the loop and so outlives the
    // checks of its row.
    const LexError* error = std::get_if<LexError>(&result);
    // Fatal, because the lines below dereference the pointer; the first source that lexes ends the
    // test. A wrong message or position is not fatal and the remaining rows still run.
    ASSERT_TRUE(error) << "lexed but should not: " << c.source;
    EXPECT_EQ(error->message, c.message) << "source: " << c.source;
    EXPECT_EQ(error->position.line, c.line) << "source: " << c.source;
    EXPECT_EQ(error->position.column, c.column) << "source: " << c.source;
  }
}

// Column and offset part ways after multi-byte characters. Two e-acutes take four bytes and the
// space is byte 4, so `)` is at offset 5, counted from 0, but is the fourth character, at column
// 4.
TEST(Lexer, ErrorOffsetIsInBytes) {
  LexResult result = lex("\xC3\xA9\xC3\xA9 )");
  const LexError* error = std::get_if<LexError>(&result);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->position.column, 4u);
  EXPECT_EQ(error->position.offset, 5u);
}

// The lexer and the trees it builds take any depth: nothing walks them by
// recursion, destructors included.
TEST(Lexer, AnyNesting) {
  // Deep enough that one stack frame per level would be expected to exhaust an ordinary thread
  // stack. The destructor of `lexed` runs at the end of the test and is thereby exercised as well.
  const size_t depth = 200000;
  const std::string source = std::string(depth, '[') + std::string(depth, ']');
  Lexed lexed = lex_ok(source);
  // All the nesting hangs off a single top-level group.
  ASSERT_EQ(lexed.tokens.size(), 1u);
  EXPECT_EQ(lexed.spans.size(), depth);
  // The innermost group prints as `[]`, two characters, and each level around it adds `[ ` and `
  // ]`, four more: 2 + 4 * (depth - 1). Depth 2 gives `[ [] ]`, six characters.
  EXPECT_EQ(to_text(lexed.tokens).size(), 4 * depth - 2);
}

}  // namespace
}  // namespace zintel::host
