// The derive over the front end: the placeholders it rewrites and the ones
// it refuses, the messages it reads from the attributes and the aborts of
// malformed ones, and what it writes: templates, group counts of any size,
// spans, and the C entry's statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/encode.h"
#include "boundary/quote.h"
#include "boundary/wire.h"
#include "derive/model.h"
#include "flat_source.h"
#include "host/lexer.h"
#include "host/report.h"
#include "host/text.h"
#include "host/wire_peer.h"

namespace zintel {
namespace {

using test::FlatSource;

constexpr Span kSpan = Span::input(7);

std::string text(Str s) { return std::string(s.data, s.size); }

// `, x , r#type , _0`: the arguments as the canonical text writes them.
std::string args(const Message& m) {
  std::string out;
  for (uint32_t i = 0; i < m.arg_count; ++i) {
    out += std::string(", ") + (m.args[i].raw ? "r#" : "") + text(m.args[i].name);
    if (i + 1 < m.arg_count) out += " ";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Placeholders

struct Rewrite {
  const char* input;
  const char* fmt;   // the rewritten text; nullptr: left as it is
  const char* args;  // the arguments
};

const Rewrite kRewrites[] = {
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
    {"say \"{x}\" \\ {y}", "say \"{}\" \\ {}", ", x , y"},
    {"line\n{x}\t\u202E", "line\n{}\t\u202E", ", x"},
    // Names follow Rust's identifier rules: XID_Start (or `_`) first,
    // then XID_Continue.
    {"{café}", "{}", ", café"},
    {"{größe:>5}", "{:>5}", ", größe"},
    {"{名前}", "{}", ", 名前"},
    {"{x\u00B7y}", "{}", ", x\u00B7y"},  // U+00B7 continues a name, starts none
    {"{a\u2028}", "{\u2028}", ", a"},    // a separator ends it
    {"{a\u00A0b}", "{\u00A0b}", ", a"},  // so does a no-break space
    // Raw identifiers are bound raw; a bare keyword names the raw field.
    {"{r#type}", "{}", ", r#type"},
    {"{r#type:?}", "{:?}", ", r#type"},
    {"{type} {fn} {dyn}", "{} {} {}", ", r#type , r#fn , r#dyn"},
    {"{r#}", "{#}", ", r"},  // no name after `r#`
    {"{r2}", "{}", ", r2"},
    // What cannot be raw stays as written.
    {"{self:?} {_}", "{:?} {}", ", self , _"},
    {"{Self} {super} {crate}", "{} {} {}", ", Self , super , crate"},
    {"{true} {false} {gen}", "{} {} {}", ", r#true , r#false , r#gen"},
    {"{union} {macro_rules}", "{} {}", ", union , macro_rules"},
    // Placeholders the rewrite cannot read: the text stays as it is, for
    // the compiler to report.
    {"{} and {x}", nullptr, ""},
    {"{x} and {}", nullptr, ""},
    {"{:?}", nullptr, ""},
    {"{ x}", nullptr, ""},
    {"{\u00B7}", nullptr, ""},
    {"{\u0301x}", nullptr, ""},  // a combining mark starts no name
    {"{r#self}", nullptr, ""},   // never a raw `self` at the boundary
    {"{r#_}", nullptr, ""},
    {"a {", nullptr, ""},
    {"{x", nullptr, ""},
    {"a {0", nullptr, ""},
    {"{x:{<5}", nullptr, ""},  // a `{` fill is a brace to the rewrite
    // Text the compiler refuses stops its reading, not the rewrite's.
    {"a } {x}", "a } {}", ", x"},
    {"{x:?y} {z}", "{:?y} {}", ", x , z"},
};

TEST(ReadFormat, RewritesPlaceholdersOrLeavesTheTextAlone) {
  for (const Rewrite& c : kRewrites) {
    SCOPED_TRACE(c.input);
    Arena arena;
    Message m;
    bool rewritten = false;
    Failure fail;
    ASSERT_TRUE(read_format(str(c.input), false, kSpan, arena, m, rewritten, fail));
    EXPECT_EQ(rewritten, c.fmt != nullptr);
    EXPECT_EQ(text(m.text), c.fmt != nullptr ? c.fmt : c.input);
    EXPECT_EQ(m.span, kSpan);
    EXPECT_EQ(m.literal, kNone);
    EXPECT_EQ(args(m), c.args);
  }
}

// A placeholder that formats the value itself with `Display` makes the
// implementation call itself forever: an error at the format string's
// span. Other traits, other names, and text the compiler cannot read (it
// refuses that itself) are no error.
TEST(ReadFormat, DisplayOfSelfIsAnError) {
  struct Case {
    const char* input;
    bool unit_struct;
    const char* placeholder;  // the one named in the error; nullptr: no error
  };
  const Case cases[] = {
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
      {"{self:{^8}", false, "{self:{^8}"},  // fill `{`: not rewritten, caught
      {"{self:>w$}", false, "{self:>w$}"},
      {"{self:x$}", false, "{self:x$}"},  // a width, not LowerHex
      {"{self:0$}", false, "{self:0$}"},
      {"{self:.*}", false, "{self:.*}"},
      {"{self:.}", false, "{self:.}"},
      {"{self:.w$}", false, "{self:.w$}"},
      {"{self }", false, "{self }"},
      {"{self :>4\t}", false, "{self :>4\t}"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Arena arena;
    Message m;
    bool rewritten = false;
    Failure fail{};
    const bool ok = read_format(str(c.input), c.unit_struct, kSpan, arena, m, rewritten, fail);
    if (c.placeholder == nullptr) {
      EXPECT_TRUE(ok) << text(fail.text);
      continue;
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(fail.kind, FailKind::Error);
    EXPECT_EQ(fail.start, kSpan);
    EXPECT_EQ(fail.end, kSpan);
    std::string name = c.placeholder[1] == 'S' ? "Self" : "self";
    EXPECT_EQ(text(fail.text), "`" + std::string(c.placeholder) + "` formats `" + name +
                                   "` with `Display`, so this implementation would call itself "
                                   "forever; name a field instead, or use another trait such as "
                                   "`{self:?}`");
  }
}

// ---------------------------------------------------------------------------
// Messages from attributes

const char kParagraph[] =
    "Paragraph breaks in multi-line doc comments are disabled by default by zintel. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";

// What a struct's message reads as: its text and arguments, `literal «…»`
// for the override's own literal, "<none>", or "panic: …" / "error: …".
std::string message_of(const std::string& source) {
  FlatSource flat(source);
  if (!flat.error.empty()) return "bad source: " + flat.error;
  Arena arena;
  Item item;
  Failure fail{};
  if (!parse(flat.tokens(), arena, item, fail)) return "parse: " + text(fail.text);
  Model model;
  if (!read_model(flat.tokens(), item, arena, model, fail)) {
    return (fail.kind == FailKind::Panic ? "panic: " : "error: ") + text(fail.text);
  }
  if (model.message == nullptr) return "<none>";
  const Message& m = *model.message;
  std::string out =
      m.literal != kNone ? "literal " + text(flat.tokens().data[m.literal].text) : text(m.text);
  if (m.arg_count != 0) out += " |" + args(m);
  return out;
}

struct Case {
  const char* source;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(message_of(c.source), c.expected);
  }
}

TEST(Messages, CleansAndJoinsDocComments) {
  check({
      {R"(#[doc = " Hello"] #[doc = " world"] struct S;)", "Hello world"},
      {R"(#[doc = "*\n * first\n *\n * second\n "] struct S;)", "first\n\nsecond"},
      {R"(#[doc = "a\nb"] struct S;)", "a\nb"},
      {R"(#[doc = " **Note**: x"] struct S;)", "Note**: x"},
      {R"(#[doc = " * * x"] struct S;)", "* x"},
      {R"(#[doc = "\t  padded \r"] struct S;)", "padded"},
      {R"(#[doc = "\u{a0}nbsp\u{3000}"] struct S;)", "nbsp"},
      {R"(#[doc = " a"] #[allow(x)] #[doc = " b"] struct S;)", "a b"},
      {R"(#[doc = "* one "] #[doc = "* two\n   three "] struct S;)", "one two\nthree"},
      {R"(#[doc = r" raw "] struct S;)", "raw"},
      {R"(#[doc = ⟦" forwarded"⟧] struct S;)", "forwarded"},
      {R"(#[allow(dead_code)] struct S;)", "<none>"},
      {R"(#[doc = " {x} and {0}"] struct S;)", "{} and {} |, x , _0"},
      {R"(#[doc = " {Self}"] struct S;)",
       "error: `{Self}` formats `Self` with `Display`, so "
       "this implementation would call itself forever; "
       "name a field instead, or use another trait such "
       "as `{self:?}`"},
      {R"(#[doc = " {Self}"] struct S(u8);)", "{} |, Self"},
  });
}

TEST(Messages, BlankDocLines) {
  const std::string abort = std::string("panic: ") + kParagraph;
  check({
      {R"(#[doc = " a"] #[doc = ""] #[doc = " b"] struct S;)", abort},
      {R"(#[doc = " a"] #[doc = ""] struct S;)", abort},
      {R"(#[doc = ""] #[doc = " a"] struct S;)", abort},
      {R"(#[doc = " ***"] struct S;)", abort},
      {R"(#[ignore_extra_doc_attributes] #[doc = " a"] #[doc = ""] #[doc = " b"] struct S;)", "a"},
      // After the blank line nothing is read, not even a doc attribute that
      // cannot be.
      {R"(#[doc = " a"] #[doc = ""] #[ignore_extra_doc_attributes] #[doc(hidden)] struct S;)", "a"},
      {R"(#[ignore_extra_doc_attributes] #[doc = ""] #[doc = " b"] struct S;)", ""},
      {R"(#[ignore_extra_doc_attributes(whatever)] #[doc = " a"] #[doc = ""] struct S;)", "a"},
      {R"(#[ignore_extra_doc_attributes = 1] #[doc = " a"] #[doc = ""] struct S;)", "a"},
      {R"(#[::ignore_extra_doc_attributes] #[doc = " a"] #[doc = ""] struct S;)", abort},
  });
}

TEST(Messages, DocAttributesThatCannotBeRead) {
  check({
      {R"(#[doc(hidden)] #[doc = " fine"] struct S;)", "panic: not implemented"},
      {R"(#[doc = " fine"] #[doc(hidden)] struct S;)", "panic: not implemented"},
      {R"(#[doc] struct S;)", "panic: not implemented"},
      {R"(#[doc = 1] struct S;)", "panic: not implemented"},
      {R"(#[doc = b"x"] struct S;)", "panic: not implemented"},
      {R"(#[doc = concat!("a")] struct S;)", "panic: not implemented"},
      // The first doc attribute that fails decides.
      {R"(#[doc = ""] #[doc(hidden)] struct S;)", std::string("panic: ") + kParagraph},
      {R"(#[doc(hidden)] #[doc = ""] struct S;)", "panic: not implemented"},
      // With an override the doc attributes are not read at all.
      {R"(#[doc(hidden)] #[zintel("wins")] struct S;)", "wins"},
  });
}

TEST(Messages, OverrideAttribute) {
  const std::string prefix = "panic: #[zintel(\"foo\")] must contain string arguments: ";
  check({
      {R"(#[doc = " doc"] #[zintel("msg {x}")] struct S;)", "msg {} |, x"},
      {R"(#[zintel["bracket"]] struct S;)", "bracket"},
      {R"(#[zintel{"brace"}] struct S;)", "brace"},
      {R"(#[zintel(r#"raw "q""#)] struct S;)", "raw \"q\""},
      {R"(#[zintel(⟦"forwarded"⟧)] struct S;)", "forwarded"},
      // Written as it stands when its placeholders cannot be rewritten.
      {R"(#[zintel("a {} b")] struct S;)", R"(literal "a {} b")"},
      {R"(#[zintel("first")] #[zintel(42)] struct S;)", "first"},
      {R"(#[zintel] struct S;)",
       prefix + R"(Error("expected attribute arguments in parentheses: #[zintel(...)]"))"},
      {R"(#[zintel = "x"] struct S;)", prefix + R"(Error("expected parentheses: #[zintel(...)]"))"},
      {R"(#[zintel()] struct S;)",
       prefix + R"(Error("unexpected end of input, expected string literal"))"},
      {R"(#[zintel(42)] struct S;)", prefix + R"(Error("expected string literal"))"},
      {R"(#[zintel(b"x")] struct S;)", prefix + R"(Error("expected string literal"))"},
      {R"(#[zintel(x)] struct S;)", prefix + R"(Error("expected string literal"))"},
      {R"(#[zintel("a", "b")] struct S;)", prefix + R"(Error("unexpected token"))"},
  });
}

TEST(Messages, FormatStringTakesTheFirstDocLiteralsSpan) {
  // #0 [1 ignore… #3 [4 doc5 =6 ""7 #8 [9 doc10 =11 " b"12
  FlatSource flat(R"(#[ignore_extra_doc_attributes] #[doc = " a"] #[doc = " b"] struct S;)");
  Arena arena;
  Item item;
  Model model;
  Failure fail{};
  ASSERT_TRUE(parse(flat.tokens(), arena, item, fail));
  ASSERT_TRUE(read_model(flat.tokens(), item, arena, model, fail));
  ASSERT_NE(model.message, nullptr);
  EXPECT_EQ(model.message->span, Span::input(7));
  EXPECT_EQ(text(model.message->text), "a b");
}

// The enum's message goes in front of each variant's when the enum asks for
// it, and is then required; otherwise it is not read at all.
TEST(Messages, TheEnumsMessage) {
  struct EnumCase {
    const char* source;
    std::string prefix;  // the prefix's text, "<none>", or the failure
  };
  const std::string missing =
      "panic: Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
      "attribute or add a doc comment to the enum itself.";
  const EnumCase cases[] = {
      {R"(#[doc = " Enum {0}"] #[prefix_enum_doc_attributes] enum E { #[doc = " V"] A(u8) })",
       "Enum {} |, _0"},
      {R"(#[prefix_enum_doc_attributes] enum E { #[doc = " V"] A })", missing},
      {R"(#[doc(hidden)] enum E { #[doc = " v"] A })", "<none>"},
      // No variant reads no message, the enum's included.
      {R"(#[doc(hidden)] #[prefix_enum_doc_attributes] enum E {})", "<none>"},
      {R"(#[prefix_enum_doc_attributes] enum E { A, #[doc = " b"] B })", missing},
      {R"(enum E { A, #[doc = " b"] B })", "error: missing doc comment"},
      {R"(enum E { A, B })", "error: Missing doc comments"},
      // A variant's abort is met before another's missing message.
      {R"(enum E { A, #[zintel] B })",
       "panic: #[zintel(\"foo\")] must contain string arguments: Error(\"expected attribute "
       "arguments in parentheses: #[zintel(...)]\")"},
  };
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(c.source);
    FlatSource flat(c.source);
    Arena arena;
    Item item;
    Model model;
    Failure fail{};
    ASSERT_TRUE(parse(flat.tokens(), arena, item, fail)) << text(fail.text);
    std::string got;
    if (!read_model(flat.tokens(), item, arena, model, fail)) {
      got = (fail.kind == FailKind::Panic ? "panic: " : "error: ") + text(fail.text);
    } else if (model.prefix == nullptr) {
      got = "<none>";
    } else {
      got = text(model.prefix->text);
      if (model.prefix->arg_count != 0) got += " |" + args(*model.prefix);
    }
    EXPECT_EQ(got, c.prefix);
  }
}

// ---------------------------------------------------------------------------
// The reply

// The trees of a reply, as canonical text with spans (`@c`, `@m`, `@7` for
// input tree 7, `@m7` located there), for an input of ten trees.
std::string reply_text(Out& out) {
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!out.take(data, size)) return "fault: " + text(out.fault());
  host::TokenStream input;
  for (int i = 0; i < 10; ++i) input.push_back(host::Ident("i", host::Span::input(i)));
  host::TokenStream trees = host::wire::decode_output(data, size, host::wire::preorder(input));
  std::free(data);
  return host::to_text(trees, [](host::Span s) -> std::string {
    if (s.is_call_site()) return "c";
    if (s.is_mixed_site()) return "m";
    if (s.is_located()) return "m" + std::to_string(s.location().input_index());
    return std::to_string(s.input_index());
  });
}

TEST(Reply, TemplatesWriteTheirTreesAtTheirSpans) {
  Out out(10, 16);
  ZINTEL_QUOTE(out, "impl<T> ::core::fmt::Display for X where T: ::core::fmt::Display", 0, 1);
  ZINTEL_QUOTE(out, "{ fn f(&self, $f: &mut u8) -> () {");
  ZINTEL_QUOTE(out, "\"s\" ? ;", 1);
  ZINTEL_QUOTE(out, "} };");
  EXPECT_EQ(reply_text(out),
            "impl@c <@c T@c >@c :@c:@m core@c :@c:@m fmt@c :@c:@m Display@c for@c X@c where@c "
            "T@c :@c :@c:@m core@c :@c:@m fmt@c :@c:@m Display@c {@c fn@c f@c (@c &@c self@c "
            ",@c f@m :@c &@c mut@c u8@c ) -@c>@c (@c) {@c \"s\"@m ?@m ;@m } } ;@c");
}

// A count comes before the trees it counts, and takes more than a byte past
// 127: the trees written after it move along, in a group and in the reply.
TEST(Reply, CountsOfAnySize) {
  for (uint32_t n : {127u, 128u, 300u, 20000u}) {
    SCOPED_TRACE(n);
    Out out(10, 16);
    std::string expected;
    for (uint32_t i = 0; i < n; ++i) {
      out.punct(Span::call_site(), ',', false);
      expected += ",@c ";
    }
    out.open(Delimiter::Brace, Span::mixed_site());
    for (uint32_t i = 0; i < n; ++i) out.ident(Span::call_site(), str("a"), false);
    out.open(Delimiter::Parenthesis, Span::call_site());
    out.close();
    out.close();
    out.ident(Span::input(3), str("z"), true);
    expected += "{@m ";
    for (uint32_t i = 0; i < n; ++i) expected += "a@c ";
    expected += "(@c) } r#z@3";
    EXPECT_EQ(reply_text(out), expected);
  }
}

// Only a string with nothing to escape goes by its value; any other goes as
// its source, escaped.
TEST(Reply, StringsPlainOrAsTheirSource) {
  struct Case {
    const char* value;
    Span span;
    uint8_t tag;
    const char* text;
  };
  const Case cases[] = {
      {"plain ascii", Span::input(2), wire::kString, "\"plain ascii\"@2"},
      {"say \"hi\"", Span::mixed_site_at(Span::input(4)), wire::kLiteral, "\"say \\\"hi\\\"\"@m4"},
      {"\xC3\xA9", Span::input(2), wire::kLiteral, "\"\xC3\xA9\"@2"},
      {"tab\t", Span::input(2), wire::kLiteral, "\"tab\\t\"@2"},
      {"a\\b", Span::input(2), wire::kLiteral, "\"a\\\\b\"@2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Arena arena;
    Out tagged(10, 16);
    tagged.string(c.span, str(c.value), arena);
    uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(tagged.take(data, size));
    // The header, the reply's count, then the string's tag.
    ASSERT_GT(size, 5u);
    EXPECT_EQ(data[5], c.tag);
    std::free(data);
    Out out(10, 16);
    out.string(c.span, str(c.value), arena);
    EXPECT_EQ(reply_text(out), c.text);
  }
}

TEST(Reply, UnbalancedGroupsAreAFault) {
  Out open(10, 16);
  open.open(Delimiter::Brace, Span::call_site());
  EXPECT_EQ(reply_text(open), "fault: output group left open");
  Out closed(10, 16);
  closed.close();
  EXPECT_EQ(reply_text(closed), "fault: output group closed that was not open");
}

// ---------------------------------------------------------------------------
// The C entry

struct Reply {
  uint32_t status;
  std::string bytes;
};

Reply call(const std::vector<uint8_t>& input) {
  uint8_t* out = nullptr;
  size_t len = 0;
  Reply reply;
  reply.status = zintel_v1_expand(input.data(), input.size(), &out, &len);
  reply.bytes.assign(reinterpret_cast<const char*>(out), len);
  zintel_v1_free(out, len);
  return reply;
}

std::vector<uint8_t> request(const std::string& item, uint8_t flags) {
  host::LexResult lexed = host::lex(item);
  return host::wire::encode_input(std::get<host::Lexed>(lexed).tokens, flags);
}

TEST(Entry, MalformedInputIsAnInternalError) {
  Reply reply = call({'Z', 'T', 'L', 3, 0, 0});
  EXPECT_EQ(reply.status, wire::kInternalError);
  EXPECT_EQ(reply.bytes, "malformed input: wire version 3, expected 2 (at byte 0)");
  uint8_t* out = nullptr;
  EXPECT_EQ(zintel_v1_expand(nullptr, 0, &out, nullptr), wire::kInternalError);
}

TEST(Entry, AnAbortIsAPanicOrWithTheFlagACompileErrorAtTheCallSite) {
  const std::string item = "#[zintel(42)] struct S;";
  const std::string message =
      "#[zintel(\"foo\")] must contain string arguments: Error(\"expected string literal\")";
  Reply panic = call(request(item, 0));
  EXPECT_EQ(panic.status, wire::kPanic);
  EXPECT_EQ(panic.bytes, message);

  Reply error = call(request(item, wire::kAbortsAsErrors));
  ASSERT_EQ(error.status, wire::kOk);
  host::TokenStream trees = host::wire::decode_output(
      reinterpret_cast<const uint8_t*>(error.bytes.data()), error.bytes.size(), {});
  EXPECT_EQ(host::to_text(trees, [](host::Span s) { return s.is_mixed_site() ? "m" : "c"; }),
            ":@m:@m core@m :@m:@m compile_error@m !@m {@m \"" +
                std::string("#[zintel(\\\"foo\\\")] must contain string arguments: "
                            "Error(\\\"expected string literal\\\")") +
                "\"@c }");
}

// With kLocatedAborts beside kAbortsAsErrors, an abort is a compile error
// over the attribute it is about, from its `#` to its brackets; a doc
// comment is one token. zintel-expand --check asks for it.
TEST(Entry, LocatedAbortsAreCompileErrorsOverTheirAttribute) {
  struct Case {
    const char* item;
    const char* at;  // LINE:COL to LINE:COL
  };
  const Case cases[] = {
      {"#[zintel(42)]\nstruct S;", "1:1 to 1:14"},
      {"/// a\n#[doc(hidden)]\nstruct S;", "2:1 to 2:15"},
      {"/// a\n  ///\n/// b\nstruct S;", "2:3 to 2:6"},
      {"enum E {\n    /// a\n    A,\n    /// b\n    ///\n    B,\n}", "5:5 to 5:8"},
      {"#[prefix_enum_doc_attributes]\nenum E {\n    /// a\n    A,\n}", "1:1 to 1:30"},
      // The enum's own message, read under the attribute after it.
      {"/// a\n///\n#[prefix_enum_doc_attributes]\nenum E {\n    /// a\n    A,\n}", "2:1 to 2:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    host::Lexed lexed = std::get<host::Lexed>(host::lex(c.item));
    const host::SpanMap spans("f", lexed.spans);
    const host::TokenStream out =
        host::wire::expand(lexed.tokens, wire::kAbortsAsErrors | wire::kLocatedAborts);
    const std::vector<host::CompileError> errors = host::compile_errors(out);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        spans.start_of(errors[0].start).substr(2) + " to " + spans.end_of(errors[0].end).substr(2),
        c.at);
    // Without kLocatedAborts the error is at the call site, and without
    // either flag the abort is a panic with the same message.
    const host::TokenStream at_call_site = host::wire::expand(lexed.tokens, wire::kAbortsAsErrors);
    ASSERT_EQ(host::compile_errors(at_call_site).size(), 1u);
    EXPECT_TRUE(host::compile_errors(at_call_site)[0].start.is_mixed_site());
    try {
      host::wire::expand(lexed.tokens);
      ADD_FAILURE() << "no panic";
    } catch (const host::wire::Panic& panic) {
      EXPECT_EQ(panic.message, errors[0].message);
    }
  }
}

}  // namespace
}  // namespace zintel
