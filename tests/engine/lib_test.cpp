// The entry's compile-error tokens, and the path builder of the where clause.
#include "lib.h"

#include <gtest/gtest.h>

#include "expand.h"
#include "host_bridge.h"
#include "platform/literal.h"
#include "platform/panic.h"
#include "platform/print.h"

namespace zintel {
namespace {

// Names a span for to_text: c is the call site, m the mixed site, a number an input span. A
// located span recurses into its location, so the mixed site located at input 1 is `m@1`.
// input_index() comes last, when the other kinds are ruled out.
std::string tag(Span span) {
  if (span.is_call_site()) return "c";
  if (span.is_mixed_site()) return "m";
  if (span.is_located()) return "m@" + tag(span.location());
  return std::to_string(span.input_index());
}

TEST(ToCompileError, OneInvocationPerMessageInOrder) {
  Error error = Error::at(Span::input(1), "first");
  // at() changes the span for the tokens added after it, so this error starts at 2 and ends at 3,
  // and the expected text can tell start from end.
  Error second = Error::spanning(
      TokenBuilder(Span::input(2)).ident("a").at(Span::input(3)).ident("b").take(), "second");
  error.combine(std::move(second));

  TokenStream tokens = to_compile_error(error);
  // Eight trees per message: `::core` and `::compile_error` are three each, then `!` and the brace
  // group.
  ASSERT_EQ(tokens.size(), 16u);
  // The path and the `!` resolve at the mixed site, located at the start;
  // the group is the mixed site located at the end, the literal the end.
  EXPECT_EQ(to_text(tokens, tag),
            ":@m@1:@m@1 core@m@1 :@m@1:@m@1 compile_error@m@1 !@m@1 {@m@1 \"first\"@1 } "
            ":@m@2:@m@2 core@m@2 :@m@2:@m@2 compile_error@m@2 !@m@2 {@m@3 \"second\"@3 }");
}

TEST(ToCompileError, MessageTextSurvivesQuotesAndBackslashes) {
  const std::string text = "say \"hi\" \\ then\nleave";
  TokenStream tokens = to_compile_error(Error::at(Span::call_site(), text));
  ASSERT_EQ(tokens.size(), 8u);
  const Group* group = tokens[7].group();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->delimiter, Delimiter::Brace);
  ASSERT_EQ(group->stream.size(), 1u);
  // Decoding the literal again proves that the escaping loses nothing, without fixing how each
  // character is escaped.
  EXPECT_EQ(string_literal_value(group->stream[0].literal()->text), text);
}

// With no tokens there is no start or end to take, so the call site stands in; located there, the
// mixed site prints as a plain `m`.
TEST(ToCompileError, ErrorOverNoTokensIsAtTheCallSite) {
  TokenStream tokens = to_compile_error(Error::spanning({}, "nowhere"));
  EXPECT_EQ(to_text(tokens, tag), ":@m:@m core@m :@m:@m compile_error@m !@m {@m \"nowhere\"@c }");
}

// An abandoned expansion: thrown as it is, or, when asked, the compile
// error of its message at the call site.
TEST(DeriveError, AbortsAsPanicsOrAsCompileErrors) {
  // #[zintel(42)] struct S;
  TokenStream item =
      TokenBuilder(Span::input(0))
          .punct('#')
          .group(
              Delimiter::Bracket,
              TokenBuilder(Span::input(1))
                  .ident("zintel")
                  .group(Delimiter::Parenthesis,
                         TokenBuilder(Span::input(2)).append(Literal("42", Span::input(2))).take())
                  .take())
          .ident("struct")
          .ident("S")
          .punct(';')
          .take();
  const std::string message =
      "#[zintel(\"foo\")] must contain string arguments: Error(\"expected string literal\")";
  try {
    (void)derive_error(item);
    // Reached only if nothing was thrown; without it the test would pass on a normal return.
    ADD_FAILURE() << "expected a panic";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message, message);
  }
  TokenStream tokens = derive_error(item, Aborts::kCompileError);
  // The message contains quotes, so the expected literal is built by Literal::string and not
  // escaped by hand.
  EXPECT_EQ(to_text(tokens, tag),
            ":@m:@m core@m :@m:@m compile_error@m !@m {@m " +
                to_text(TokenStream{Literal::string(message, Span::call_site())}) + "@c }");
}

// The flag decides about the leading `::`: false writes it, true starts with the first name. In
// each separator the first colon is at the call site and the second at the mixed site.
TEST(JoinPaths, SpansOfEverySeparator) {
  auto tagged = [](const syntax::Path& path) { return to_text(syntax::to_tokens(path), tag); };
  EXPECT_EQ(tagged(join_paths({"core", "fmt", "Display"}, false)),
            ":@c:@m core@c :@c:@m fmt@c :@c:@m Display@c");
  EXPECT_EQ(tagged(join_paths({"a", "b"}, true)), "a@c :@c:@m b@c");
  EXPECT_EQ(tagged(join_paths({"x"}, true)), "x@c");
}

TEST(JoinPaths, AnEmptyListIsAProgrammingError) {
  try {
    (void)join_paths({}, false);
    // The empty list has to panic; returning a path of no segments is the failure caught here.
    ADD_FAILURE() << "expected a panic";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message, "assertion failed: !name_segments.is_empty()");
  }
}

}  // namespace
}  // namespace zintel
