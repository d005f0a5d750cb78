// The host's call into the engine (host/wire_peer.h): what each status of
// zintel_v1_expand becomes, and the spans of the reply, which name input
// trees by their place in the wire's pre-order and come back as those
// trees' own spans.
#include "host/wire_peer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zintel::host {
namespace {

// The trees of `union U { a: u32 }`, each at a span of its own, numbered
// from 100 in pre-order: not the wire's numbering, as the lexer's spans
// are not once derive attributes are stripped.
TokenStream union_item() {
  TokenStream body = {Ident("a", Span::input(103)), Punct(':', Spacing::Alone, Span::input(104)),
                      Ident("u32", Span::input(105))};
  return {Ident("union", Span::input(100)), Ident("U", Span::input(101)),
          Group(Delimiter::Brace, std::move(body), Span::input(102))};
}

TEST(WirePeer, SpansOfTheReplyAreTheInputTreesOwn) {
  const TokenStream out = wire::expand(union_item());
  ASSERT_EQ(out.size(), 8u);
  EXPECT_TRUE(out[5].is_ident("compile_error"));
  EXPECT_EQ(out[5].span(), Span::mixed_site_at(Span::input(100)));
  ASSERT_TRUE(out[7].is_group(Delimiter::Brace));
  EXPECT_EQ(out[7].span(), Span::mixed_site_at(Span::input(102)));
  ASSERT_EQ(out[7].group()->stream.size(), 1u);
  EXPECT_EQ(out[7].group()->stream[0].span(), Span::input(102));
  EXPECT_EQ(out[7].group()->stream[0].literal()->text, "\"Unions are not supported\"");
}

TEST(WirePeer, APanicAndAnInternalErrorKeepTheEnginesMessage) {
  // #[zintel(42)] struct S;
  TokenStream args = {Literal("42", Span::input(3))};
  TokenStream attribute = {Ident("zintel", Span::input(2)),
                           Group(Delimiter::Parenthesis, std::move(args), Span::input(2))};
  const TokenStream panics = {Punct('#', Spacing::Alone, Span::input(0)),
                              Group(Delimiter::Bracket, std::move(attribute), Span::input(1)),
                              Ident("struct", Span::input(4)), Ident("S", Span::input(5)),
                              Punct(';', Spacing::Alone, Span::input(6))};
  try {
    (void)wire::expand(panics);
    ADD_FAILURE() << "expected a panic";
  } catch (const wire::Panic& panic) {
    EXPECT_EQ(
        panic.message,
        "#[zintel(\"foo\")] must contain string arguments: Error(\"expected string literal\")");
  }

  // A character the wire does not carry as punctuation: the engine refuses
  // the request.
  const TokenStream malformed = {Punct('a', Spacing::Alone, Span::input(0))};
  try {
    (void)wire::expand(malformed);
    ADD_FAILURE() << "expected an internal error";
  } catch (const wire::Panic& panic) {
    ADD_FAILURE() << "a panic: " << panic.message;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "malformed input: bad punctuation character 97 (at byte 8)");
  }
}

}  // namespace
}  // namespace zintel::host
