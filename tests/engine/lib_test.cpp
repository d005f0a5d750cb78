// The entry's compile-error tokens, and the path builder of the where clause.
#include "lib.h"

#include <gtest/gtest.h>

#include "expand.h"
#include "host/text.h"
#include "platform/literal.h"
#include "platform/panic.h"
#include "platform/print.h"

namespace zintel {
namespace {

std::string tag(Span span) {
  if (span.is_call_site()) return "c";
  if (span.is_mixed_site()) return "m";
  return std::to_string(span.input_index());
}

TEST(ToCompileError, OneInvocationPerMessageInOrder) {
  Error error = Error::at(Span::input(1), "first");
  Error second = Error::spanning(
      TokenBuilder(Span::input(2)).ident("a").at(Span::input(3)).ident("b").take(), "second");
  error.combine(std::move(second));

  TokenStream tokens = to_compile_error(error);
  ASSERT_EQ(tokens.size(), 16u);
  EXPECT_EQ(to_text(tokens, tag),
            ":@1:@1 core@1 :@1:@1 compile_error@1 !@1 {@1 \"first\"@1 } "
            ":@2:@2 core@2 :@2:@2 compile_error@2 !@2 {@3 \"second\"@3 }");
}

TEST(ToCompileError, MessageTextSurvivesQuotesAndBackslashes) {
  const std::string text = "say \"hi\" \\ then\nleave";
  TokenStream tokens = to_compile_error(Error::at(Span::call_site(), text));
  ASSERT_EQ(tokens.size(), 8u);
  const Group* group = tokens[7].group();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->delimiter, Delimiter::Brace);
  ASSERT_EQ(group->stream.size(), 1u);
  EXPECT_EQ(string_literal_value(group->stream[0].literal()->text), text);
}

TEST(ToCompileError, ErrorOverNoTokensIsAtTheCallSite) {
  TokenStream tokens = to_compile_error(Error::spanning({}, "nowhere"));
  for (const TokenTree& tree : tokens) EXPECT_TRUE(tree.span().is_call_site());
}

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
    ADD_FAILURE() << "expected a panic";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message, "assertion failed: !name_segments.is_empty()");
  }
}

}  // namespace
}  // namespace zintel
