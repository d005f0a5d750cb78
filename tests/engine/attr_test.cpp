// Reading messages from attributes: doc-comment cleaning and joining, the
// override attribute, and the aborts for malformed attributes.
#include "attr.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "host/lexer.h"
#include "host_bridge.h"
#include "platform/literal.h"
#include "platform/panic.h"
#include "platform/parse.h"

namespace zintel {
namespace {

// Checks how a message is read from an item's attributes and written out as tokens. Each source
// snippet is lexed by the host, converted to the engine's token stream, parsed as a derive input
// and handed to AttrsHelper. The table tests flatten the outcome into one string through
// message_of, so values, absent messages and panics compare alike. The later tests look at the
// structures directly, for what a string cannot show: spans, origins, and which attributes are
// read first.
constexpr char kParagraph[] =
    "Paragraph breaks in multi-line doc comments are disabled by default by zintel. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";

// A snippet that fails to lex or parse records a test failure and yields an empty item, so the
// caller carries on and may report a second mismatch. ADD_FAILURE is used because gtest's fatal
// assertions need a function returning void.
syntax::DeriveInput parse(const std::string& source) {
  host::LexResult lexed = host::lex(source);
  if (auto* error = std::get_if<host::LexError>(&lexed)) {
    ADD_FAILURE() << "does not lex: " << error->message;
    return {};
  }
  auto item = syntax::parse_derive_input(from_host(std::get<host::Lexed>(lexed).tokens));
  if (!item) {
    ADD_FAILURE() << "does not parse: " << item.error().messages().front().text;
    return {};
  }
  return std::move(item).value();
}

// What the item's message reads as: its value and arguments, "<none>", or
// "panic: …".
std::string message_of(const std::string& source) {
  syntax::DeriveInput item = parse(source);
  AttrsHelper options(item.attrs);
  try {
    auto display = options.display(item.attrs);
    // No table below expects a string starting with `error: `, so a returned error, as opposed to
    // a panic, shows up as a mismatch.
    if (!display) return "error: " + display.error().messages().front().text;
    if (!display.value()) return "<none>";
    // Compares the literal's value, not its spelling, so raw and escaped strings are expected as
    // plain text.
    std::string out = *string_literal_value(display.value()->fmt.text);
    // The arguments begin with their own comma, which is why expected strings read `{} |, x` with
    // no space after the bar.
    if (!display.value()->args.empty()) out += " |" + to_text(display.value()->args);
    return out;
  } catch (const Panic& p) {
    return "panic: " + p.message;
  }
}

struct Case {
  const char* source;
  std::string expected;
};

// Separate doc attributes join with one space, while line breaks inside one attribute survive:
// `one` and `two\n   three` give `one two\nthree`. Only the leading run of stars goes, so `* * x`
// keeps its second star and `**Note**` its closing pair. Unrelated attributes in between do not
// break the join.
TEST(Display, CleansAndJoinsDocComments) {
  const Case cases[] = {
      {"/// Hello\n/// world\nstruct S;", "Hello world"},
      {"/**\n * first\n *\n * second\n */\nstruct S;", "first\n\nsecond"},
      {"#[doc = \"a\\nb\"]\nstruct S;", "a\nb"},
      {"/// **Note**: x\nstruct S;", "Note**: x"},
      {"/// * * x\nstruct S;", "* x"},
      {"///\t  padded \r\nstruct S;", "padded"},
      {"#[doc = \"\\u{a0}nbsp\\u{3000}\"]\nstruct S;", "nbsp"},
      {"/// a\n#[allow(x)]\n/// b\nstruct S;", "a b"},
      {"/** one */\n/** two\n   three */\nstruct S;", "one two\nthree"},
      {"#[doc = r\" raw \"]\nstruct S;", "raw"},
      {"#[allow(dead_code)]\nstruct S;", "<none>"},
      {"/// {x} and {0}\nstruct S;", "{} and {} |, x , _0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(message_of(c.source), c.expected);
  }
}

// A line counts as blank after cleaning, so `/// ***` panics too. With the ignore attribute,
// reading stops at the first blank line: `a`, blank, `b` gives `a`, and a leading blank gives an
// empty message rather than none. In the sixth case the malformed `doc(hidden)` lies past that
// stop and does no harm. The attribute works in any position and with any arguments, but not with
// a leading `::`.
TEST(Display, BlankDocLines) {
  const Case cases[] = {
      {"/// a\n///\n/// b\nstruct S;", std::string("panic: ") + kParagraph},
      {"/// a\n///\nstruct S;", std::string("panic: ") + kParagraph},
      {"///\n/// a\nstruct S;", std::string("panic: ") + kParagraph},
      {"/// ***\nstruct S;", std::string("panic: ") + kParagraph},
      {"#[ignore_extra_doc_attributes]\n/// a\n///\n/// b\nstruct S;", "a"},
      {"/// a\n///\n#[ignore_extra_doc_attributes]\n#[doc(hidden)]\nstruct S;", "a"},
      {"#[ignore_extra_doc_attributes]\n///\n/// b\nstruct S;", ""},
      {"#[ignore_extra_doc_attributes(whatever)]\n/// a\n///\nstruct S;", "a"},
      {"#[ignore_extra_doc_attributes = 1]\n/// a\n///\nstruct S;", "a"},
      {"#[::ignore_extra_doc_attributes]\n/// a\n///\nstruct S;",
       std::string("panic: ") + kParagraph},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(message_of(c.source), c.expected);
  }
}

// A good line does not excuse a malformed one, before or after it. Where a blank line and a
// malformed attribute both occur, the earlier one picks the panic. The last case shows that the
// override is settled before the doc attributes are looked at.
TEST(Display, MalformedDocAttributes) {
  const Case cases[] = {
      {"#[doc(hidden)]\n/// fine\nstruct S;", "panic: not implemented"},
      {"/// fine\n#[doc(hidden)]\nstruct S;", "panic: not implemented"},
      {"#[doc]\nstruct S;", "panic: not implemented"},
      {"#[doc = 1]\nstruct S;", "panic: not implemented"},
      {"#[doc = b\"x\"]\nstruct S;", "panic: not implemented"},
      {"#[doc = concat!(\"a\")]\nstruct S;", "panic: not implemented"},
      // The first failing doc attribute decides.
      {"///\n#[doc(hidden)]\nstruct S;", std::string("panic: ") + kParagraph},
      {"#[doc(hidden)]\n///\nstruct S;", "panic: not implemented"},
      {"#[doc(hidden)]\n#[zintel(\"wins\")]\nstruct S;", "wins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(message_of(c.source), c.expected);
  }
}

// The override beats a doc comment and accepts any of the three delimiters. Of two overrides the
// first is used, and the bad `42` in the second raises nothing. Parse errors surface as a panic
// that quotes the error in its `Error("...")` form after the fixed prefix.
TEST(Display, OverrideAttribute) {
  const std::string prefix = "panic: #[zintel(\"foo\")] must contain string arguments: ";
  const Case cases[] = {
      {"/// doc\n#[zintel(\"msg {x}\")]\nstruct S;", "msg {} |, x"},
      {"#[zintel[\"bracket\"]]\nstruct S;", "bracket"},
      {"#[zintel{\"brace\"}]\nstruct S;", "brace"},
      {"#[zintel(r#\"raw \"q\"\"#)]\nstruct S;", "raw \"q\""},
      {"#[zintel(\"first\")]\n#[zintel(42)]\nstruct S;", "first"},
      {"#[zintel]\nstruct S;",
       prefix + "Error(\"expected attribute arguments in parentheses: #[zintel(...)]\")"},
      {"#[zintel = \"x\"]\nstruct S;", prefix + "Error(\"expected parentheses: #[zintel(...)]\")"},
      {"#[zintel()]\nstruct S;",
       prefix + "Error(\"unexpected end of input, expected string literal\")"},
      {"#[zintel(42)]\nstruct S;", prefix + "Error(\"expected string literal\")"},
      {"#[zintel(b\"x\")]\nstruct S;", prefix + "Error(\"expected string literal\")"},
      {"#[zintel(x)]\nstruct S;", prefix + "Error(\"expected string literal\")"},
      {"#[zintel(\"a\", \"b\")]\nstruct S;", prefix + "Error(\"unexpected token\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(message_of(c.source), c.expected);
  }
}

TEST(Display, FormatStringTakesTheFirstDocLiteralsSpan) {
  syntax::DeriveInput item = parse("#[ignore_extra_doc_attributes]\n///\n/// b\nstruct S;");
  auto display = AttrsHelper(item.attrs).display(item.attrs);
  ASSERT_TRUE(display.ok() && display.value());
  // Index 1 is the blank `///`, as index 0 holds the ignore attribute. The message is empty here,
  // yet it still points at the first doc literal.
  EXPECT_EQ(display.value()->fmt.span, item.attrs[1].value_literal->span);
  // The span is borrowed from the input, but the literal itself is not marked as an input tree.
  EXPECT_EQ(display.value()->fmt.origin, kNoOrigin);
}

TEST(DisplayWithInput, EnumPartComesFirstAndIsRequired) {
  syntax::DeriveInput item =
      parse("/// Enum {0}\n#[prefix_enum_doc_attributes]\nenum E { /// Variant\nA(u8), B }");
  ASSERT_EQ(item.kind, syntax::DeriveInput::Kind::Enum);
  AttrsHelper options(item.attrs);
  const auto& variants = item.data_enum.variants.pairs;

  // Variant `A` has a doc comment of its own, so the output is the enum's text, the separator `: `
  // and the variant's text, each in its own write.
  auto a = options.display_with_input(item.attrs, variants[0].value.attrs);
  ASSERT_TRUE(a.ok() && a.value());
  TokenStream tokens;
  append_tokens(*a.value(), tokens);
  EXPECT_EQ(to_text(tokens),
            ":: core :: write ! ( formatter , \"Enum {}\" , _0 ) ? ; "
            ":: core :: write ! ( formatter , \": \" ) ? ; "
            ":: core :: write ! ( formatter , \"Variant\" )");
  // Every `formatter` is the mixed site's.
  for (size_t i : {7u, 17u, 27u}) {
    // Each `::` is two tokens, so a write takes eight, with its group at index 7. The `?` and `;`
    // after it make ten, which puts the next groups at 17 and 27. The fatal assertion guards the
    // group access below.
    ASSERT_TRUE(tokens[i].is_group(Delimiter::Parenthesis)) << i;
    EXPECT_TRUE(tokens[i].group()->stream[0].is_ident("formatter")) << i;
    EXPECT_TRUE(tokens[i].group()->stream[0].span().is_mixed_site()) << i;
  }

  // Variant `B` has no message, and the enum's prefix alone does not make one.
  auto b = options.display_with_input(item.attrs, variants[1].value.attrs);
  ASSERT_TRUE(b.ok());
  EXPECT_FALSE(b.value().has_value());

  // Both halves are faulty: the enum has no doc comment and the variant's is malformed. Getting
  // the message about the enum, not `not implemented`, proves the enum is read first.
  syntax::DeriveInput bare = parse("#[prefix_enum_doc_attributes]\nenum E { #[doc(hidden)] A }");
  try {
    (void)AttrsHelper(bare.attrs)
        .display_with_input(bare.attrs, bare.data_enum.variants.pairs[0].value.attrs);
    ADD_FAILURE() << "expected a panic";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message,
              "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
              "attribute or add a doc comment to the enum itself.");
  }
}

// `doc(hidden)` on the enum would panic if it were read, so a normal result shows that it was left
// alone.
TEST(DisplayWithInput, WithoutThePrefixTheEnumIsNotRead) {
  syntax::DeriveInput item = parse("#[doc(hidden)]\nenum E { /// v\nA }");
  auto a = AttrsHelper(item.attrs)
               .display_with_input(item.attrs, item.data_enum.variants.pairs[0].value.attrs);
  ASSERT_TRUE(a.ok() && a.value());
  EXPECT_FALSE(a.value()->enum_display.has_value());
}

TEST(AppendTokens, WritesOneWriteInvocation) {
  // Built by hand, with the leading comma that the arguments are expected to carry.
  Display record{Literal::string("x {}", Span::input(3)),
                 TokenBuilder().punct(',').ident("a").take()};
  TokenStream tokens;
  append_tokens(record, tokens);
  ASSERT_EQ(tokens.size(), 8u);
  // The five are `formatter`, a comma, the literal, and the two argument tokens; the literal at
  // index 2 must keep the span it was given.
  EXPECT_EQ(tokens[7].group()->stream.size(), 5u);
  EXPECT_EQ(to_text(tokens), ":: core :: write ! ( formatter , \"x {}\" , a )");
  EXPECT_EQ(tokens[7].group()->stream[2].span(), Span::input(3));
  // The path at the call site, like the impl's other paths; the formatter
  // at the mixed site, where no field's binding can hide it.
  for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(tokens[i].span().is_call_site()) << i;
  EXPECT_TRUE(tokens[7].group()->stream[0].span().is_mixed_site());
}

}  // namespace
}  // namespace zintel
