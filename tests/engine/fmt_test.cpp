// The `{name}` / `{0}` shorthand rewriting of a format string.
#include "fmt.h"

#include <gtest/gtest.h>

#include "host/text.h"
#include "platform/literal.h"

namespace zintel {
namespace {

constexpr Span kDocSpan = Span::input(7);

struct Case {
  const char* input;
  const char* fmt;   // expected value; nullptr: the record is left untouched
  const char* args;  // expected arguments, canonical text
};

// The input literal is written raw, so a record that was left untouched is
// told apart from one rewritten into the same value.
Display record_of(const char* value) {
  return Display{Literal(std::string("r#\"") + value + "\"#", kDocSpan), {}};
}

const Case kCases[] = {
    {"", "", ""},
    {"no braces here", "no braces here", ""},
    {"{x}", "{}", ", x"},
    {"{x:?} and {0:>4}", "{:?} and {:>4}", ", x , _0"},
    {"{0}{0}", "{}{}", ", _0 , _0"},
    {"{1}{0}", "{}{}", ", _1 , _0"},
    {"{007}", "{}", ", _007"},
    {"{0x}", "{x}", ", _0"},   // digits end at the letter
    {"{x y}", "{ y}", ", x"},  // anything after the name is copied
    {"{{x}}", "{{x}}", ""},    // escaped braces
    {"{{{x}}}", "{{{}}}", ", x"},
    {"}} and }", "}} and }", ""},
    // Text that the new literal must escape.
    {"say \"{x}\" \\ {y}", "say \"{}\" \\ {}", ", x , y"},
    {"line\n{x}\t\u202E", "line\n{}\t\u202E", ", x"},
    // Names follow Rust's identifier rules: XID_Start (or `_`) first,
    // then XID_Continue.
    {"{café}", "{}", ", café"},
    {"{größe:>5}", "{:>5}", ", größe"},
    {"{名前}", "{}", ", 名前"},
    {"{é}", "{}", ", é"},
    {"{x\u00B7y}", "{}", ", x\u00B7y"},  // U+00B7 continues a name, starts none
    {"{a\u2028}", "{\u2028}", ", a"},    // a separator ends it
    {"{a\u00A0b}", "{\u00A0b}", ", a"},  // so does a no-break space
    // Raw identifiers are bound raw; a bare keyword names the raw field.
    {"{r#type}", "{}", ", r#type"},
    {"{r#type:?}", "{:?}", ", r#type"},
    {"{r#foo}", "{}", ", r#foo"},
    {"{type} {fn} {dyn}", "{} {} {}", ", r#type , r#fn , r#dyn"},
    {"{r#}", "{#}", ", r"},  // no name after `r#`
    {"{r2}", "{}", ", r2"},
    // What cannot be raw stays as written, as does what prints today.
    {"{self} {_}", "{} {}", ", self , _"},
    {"{Self} {super} {crate}", "{} {} {}", ", Self , super , crate"},
    {"{true} {false}", "{} {}", ", true , false"},
    {"{union} {macro_rules}", "{} {}", ", union , macro_rules"},
    // Stops: the record keeps its literal and gets no arguments.
    {"{} and {x}", nullptr, ""},
    {"{x} and {}", nullptr, ""},
    {"{:?}", nullptr, ""},
    {"{ x}", nullptr, ""},
    {"{\u00B7}", nullptr, ""},
    {"{\u0301x}", nullptr, ""},  // a combining mark starts no name
    {"{r#self}", nullptr, ""},   // never a raw `self` at the boundary
    {"{r#_}", nullptr, ""},
    {"{r#crate:?}", nullptr, ""},
    {"a {", nullptr, ""},
    {"{x", nullptr, ""},
    {"a {0", nullptr, ""},
};

TEST(ExpandShorthand, RewritesPlaceholdersOrLeavesTheRecordAlone) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Display record = record_of(c.input);
    const std::string original = record.fmt.text;
    expand_shorthand(record);
    if (c.fmt == nullptr) {
      EXPECT_EQ(record.fmt.text, original);
    } else {
      EXPECT_EQ(record.fmt.text, string_literal_source(c.fmt));
    }
    EXPECT_EQ(record.fmt.span, kDocSpan);
    EXPECT_EQ(to_text(record.args), c.args);
  }
}

// A doc comment's message goes straight to shorthand(), which must give
// what rewriting the message's literal gives, a message it cannot rewrite
// included.
TEST(Shorthand, IsTheRewriteOfTheMessagesLiteral) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Display via_literal{Literal::string(c.input, kDocSpan), {}};
    expand_shorthand(via_literal);
    const Display direct = shorthand(c.input, kDocSpan);
    EXPECT_EQ(direct.fmt.text, via_literal.fmt.text);
    EXPECT_EQ(direct.fmt.span, kDocSpan);
    EXPECT_EQ(direct.fmt.origin, kNoOrigin);
    EXPECT_EQ(to_text(direct.args), to_text(via_literal.args));
    EXPECT_EQ(to_text(direct.args), c.args);
  }
}

TEST(ExpandShorthand, ArgumentsBearTheFormatStringSpan) {
  Display record = record_of("{a} {1}");
  expand_shorthand(record);
  ASSERT_EQ(record.args.size(), 4u);
  for (const TokenTree& tree : record.args) EXPECT_EQ(tree.span(), kDocSpan);
  EXPECT_EQ(record.args[0].punct()->spacing, Spacing::Alone);
  EXPECT_EQ(record.args[1].origin(), kNoOrigin);
}

TEST(ExpandShorthand, ReplacesEarlierArguments) {
  Display record{Literal::string("{a}", kDocSpan), {}};
  record.args.emplace_back(Ident("stale", kDocSpan));
  expand_shorthand(record);
  EXPECT_EQ(to_text(record.args), ", a");
}

}  // namespace
}  // namespace zintel
