// The `{name}` / `{0}` shorthand rewriting of a format string.
#include "fmt.h"

#include <gtest/gtest.h>

#include "host_bridge.h"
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
    {"{self:?} {_}", "{:?} {}", ", self , _"},
    {"{Self} {super} {crate}", "{} {} {}", ", Self , super , crate"},
    {"{true} {false}", "{} {}", ", r#true , r#false"},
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
    const std::string original = record_of(c.input).fmt.text;
    Result<Display> rewritten = expand_shorthand(record_of(c.input));
    ASSERT_TRUE(rewritten.ok());
    const Display& record = rewritten.value();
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
    const Display via_literal =
        expand_shorthand(Display{Literal::string(c.input, kDocSpan), {}}).value();
    const Display direct = shorthand(c.input, kDocSpan).value();
    EXPECT_EQ(direct.fmt.text, via_literal.fmt.text);
    EXPECT_EQ(direct.fmt.span, kDocSpan);
    EXPECT_EQ(direct.fmt.origin, kNoOrigin);
    EXPECT_EQ(to_text(direct.args), to_text(via_literal.args));
    EXPECT_EQ(to_text(direct.args), c.args);
  }
}

TEST(ExpandShorthand, ArgumentsBearTheFormatStringSpan) {
  const Display record = expand_shorthand(record_of("{a} {1}")).value();
  ASSERT_EQ(record.args.size(), 4u);
  for (const TokenTree& tree : record.args) EXPECT_EQ(tree.span(), kDocSpan);
  EXPECT_EQ(record.args[0].punct()->spacing, Spacing::Alone);
  EXPECT_EQ(record.args[1].origin(), kNoOrigin);
}

TEST(ExpandShorthand, ReplacesEarlierArguments) {
  Display stale{Literal::string("{a}", kDocSpan), {}};
  stale.args.emplace_back(Ident("stale", kDocSpan));
  const Display record = expand_shorthand(std::move(stale)).value();
  EXPECT_EQ(to_text(record.args), ", a");
}

// A placeholder that formats the value itself with `Display` makes the
// implementation call itself forever: the message is an error at the
// format string's span, whichever way the record is built. Other traits,
// other names, and text the compiler cannot read (it refuses that itself)
// are no error.
TEST(Shorthand, DisplayOfSelfIsAnError) {
  struct SelfCase {
    const char* input;
    bool unit_struct;
    const char* placeholder;  // the one named in the error; nullptr: no error
  };
  const SelfCase cases[] = {
      {"wrapper {self}", false, "{self}"},
      {"{self:}", false, "{self:}"},
      {"{self:>8}", false, "{self:>8}"},
      {"{self:.3}", false, "{self:.3}"},
      {"{self:#}", false, "{self:#}"},
      {"{self:+#08.3}", false, "{self:+#08.3}"},
      {"{self:x<8}", false, "{self:x<8}"},  // fill `x`, then the alignment
      {"{self:<<}", false, "{self:<<}"},
      {"{self:é^5}", false, "{self:é^5}"},
      {"{self:}>8}", false, "{self:}>8}"},  // fill `}`
      {"{self:{^8}", false, "{self:{^8}"},  // fill `{`: not rewritten, captured
      {"{self:>w$}", false, "{self:>w$}"},
      {"{self:x$}", false, "{self:x$}"},  // a width, not LowerHex
      {"{self:0$}", false, "{self:0$}"},
      {"{self:.*}", false, "{self:.*}"},
      {"{self:.}", false, "{self:.}"},
      {"{self:.w$}", false, "{self:.w$}"},
      {"{self }", false, "{self }"},
      {"{self :>4	}", false, "{self :>4	}"},
      {"{x} {{self}} {self:1$}", false, "{self:1$}"},
      {"{x:}<5} {self}", false, "{self}"},  // the first placeholder's fill is `}`
      {"{self:?} {self} {self:>2}", false, "{self}"},
      {"{Self}", true, "{Self}"},
      {"{Self:^9}", true, "{Self:^9}"},
      {"{Self:?} {self}", true, "{self}"},
      // Other traits.
      {"{self:?}", false, nullptr},
      {"{self:#?}", false, nullptr},
      {"{self:>8?}", false, nullptr},
      {"{self:x}", false, nullptr},
      {"{self:x?}", false, nullptr},
      {"{self:X?}", false, nullptr},
      {"{self:1$x}", false, nullptr},
      {"{self:.x}", false, nullptr},  // no precision, then LowerHex
      {"{self:e}", false, nullptr},
      {"{self:p}", false, nullptr},
      {"{self:w}", false, nullptr},  // a trait rustc does not know
      // `Self` is a value only in a unit struct.
      {"{Self}", false, nullptr},
      // Other names.
      {"{selfish} {self_} {_self}", false, nullptr},
      {"{0} {x:>8}", false, nullptr},
      {"{{self}}", false, nullptr},
      // Text rustc refuses.
      {"{r#self}", false, nullptr},
      {"{ self}", false, nullptr},
      {"{self:?x}", false, nullptr},
      {"{self:x }y}", false, nullptr},
      {"{self} {", false, nullptr},
      {"{self} }", false, nullptr},
      {"{self", false, nullptr},
  };
  for (const SelfCase& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Display> via_literal =
        expand_shorthand(Display{Literal::string(c.input, kDocSpan), {}}, c.unit_struct);
    Result<Display> direct = shorthand(c.input, kDocSpan, c.unit_struct);
    for (Result<Display>* got : {&via_literal, &direct}) {
      if (c.placeholder == nullptr) {
        EXPECT_TRUE(got->ok()) << got->error().messages().front().text;
        continue;
      }
      ASSERT_FALSE(got->ok());
      const auto& messages = got->error().messages();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].start, kDocSpan);
      EXPECT_EQ(messages[0].end, kDocSpan);
      std::string name = c.placeholder[1] == 'S' ? "Self" : "self";
      EXPECT_EQ(messages[0].text,
                "`" + std::string(c.placeholder) + "` formats `" + name +
                    "` with `Display`, so this implementation would call itself forever; name a "
                    "field instead, or use another trait such as `{self:?}`");
    }
  }
}

}  // namespace
}  // namespace zintel
