// The token tree and Result are tagged unions written by hand: what they hold
// must survive every copy, move and assignment between kinds, and a tree
// assigned from inside itself must not read what it has just destroyed
// (AddressSanitizer watches `make sanitize`).
#include "platform/token.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace zintel {
namespace {

// A name longer than the small-string buffer, so that a tree which kept a
// dangling or doubly owned string would be caught by the sanitizers.
const std::string kLong = "a_name_well_past_the_small_string_buffer";

TokenTree ident_tree(uint32_t origin) {
  Ident ident(kLong, Span::input(origin));
  ident.origin = origin;
  return ident;
}

TokenTree group_tree(TokenStream inner, uint32_t origin) {
  Group group(Delimiter::Brace, std::move(inner), Span::input(origin));
  group.origin = origin;
  return group;
}

TEST(TokenTree, EachKindAnswersForItselfOnly) {
  Punct punct('+', Spacing::Joint, Span::input(2));
  punct.origin = 2;
  Literal literal(kLong, Span::input(3));
  literal.origin = 3;
  const std::vector<TokenTree> trees = {group_tree({}, 0), ident_tree(1), punct, literal};
  const TokenTree::Kind kinds[] = {TokenTree::Kind::Group, TokenTree::Kind::Ident,
                                   TokenTree::Kind::Punct, TokenTree::Kind::Literal};
  for (uint32_t i = 0; i < trees.size(); ++i) {
    const TokenTree& tree = trees[i];
    EXPECT_EQ(tree.kind(), kinds[i]);
    EXPECT_EQ(tree.span(), Span::input(i));
    EXPECT_EQ(tree.origin(), i);
    EXPECT_EQ(tree.group() != nullptr, i == 0);
    EXPECT_EQ(tree.ident() != nullptr, i == 1);
    EXPECT_EQ(tree.punct() != nullptr, i == 2);
    EXPECT_EQ(tree.literal() != nullptr, i == 3);
  }
  EXPECT_TRUE(trees[0].is_group(Delimiter::Brace));
  EXPECT_FALSE(trees[1].is_group(Delimiter::Brace));
  EXPECT_TRUE(trees[1].is_ident(kLong));
  EXPECT_FALSE(trees[3].is_ident(kLong));  // a literal of the same text
  EXPECT_TRUE(trees[2].is_punct('+'));
  EXPECT_FALSE(trees[2].is_punct('-'));
}

TEST(TokenTree, AssignmentReplacesOneKindWithAnother) {
  TokenTree tree = ident_tree(0);
  tree = group_tree({ident_tree(1), ident_tree(2)}, 3);
  ASSERT_TRUE(tree.group());
  EXPECT_EQ(tree.group()->stream.size(), 2u);
  EXPECT_EQ(tree.origin(), 3u);

  const TokenTree literal = Literal(kLong, Span::call_site());
  tree = literal;
  ASSERT_TRUE(tree.literal());
  EXPECT_EQ(tree.literal()->text, kLong);
  EXPECT_EQ(literal.literal()->text, kLong);

  TokenTree moved_from = ident_tree(4);
  tree = std::move(moved_from);
  ASSERT_TRUE(tree.ident());
  EXPECT_EQ(tree.ident()->text, kLong);
  EXPECT_EQ(tree.origin(), 4u);

  TokenTree& same = tree;
  tree = static_cast<const TokenTree&>(same);
  tree = std::move(same);
  ASSERT_TRUE(tree.ident());
  EXPECT_EQ(tree.ident()->text, kLong);
}

// `tree = std::move(tree.group()->stream[i])`: the old value owns the new
// one, so it may only go once the new one is out of it.
TEST(TokenTree, AssignedFromOneOfItsOwnTrees) {
  TokenTree tree = group_tree({ident_tree(1), group_tree({ident_tree(3)}, 2)}, 0);
  tree = std::move(tree.group()->stream[1]);
  ASSERT_TRUE(tree.group());
  EXPECT_EQ(tree.origin(), 2u);
  ASSERT_EQ(tree.group()->stream.size(), 1u);
  EXPECT_EQ(tree.group()->stream[0].ident()->text, kLong);

  tree = tree.group()->stream[0];
  ASSERT_TRUE(tree.ident());
  EXPECT_EQ(tree.origin(), 3u);
}

TEST(TokenTree, CopyOfAGroupIsItsOwn) {
  const TokenTree original = group_tree({ident_tree(1), group_tree({ident_tree(3)}, 2)}, 0);
  TokenTree copy = original;
  copy.group()->stream[1].group()->stream[0] = Punct(',', Spacing::Alone, Span::call_site());
  copy.group()->stream.pop_back();
  ASSERT_EQ(original.group()->stream.size(), 2u);
  EXPECT_TRUE(original.group()->stream[1].group()->stream[0].is_ident(kLong));
  EXPECT_EQ(original.group()->stream[1].origin(), 2u);
  EXPECT_EQ(copy.group()->stream.size(), 1u);
}

// is_keyword keeps its words packed by length; every one of them must still
// be found, and nothing that merely shares a length, a prefix or a first
// letter with one.
TEST(Keywords, EveryKeywordAndNothingElse) {
  for (std::string_view word :
       {"abstract", "as",       "async", "await",   "become", "box",   "break",
        "const",    "continue", "crate", "do",      "dyn",    "else",  "enum",
        "extern",   "final",    "fn",    "for",     "if",     "impl",  "in",
        "let",      "loop",     "macro", "match",   "mod",    "move",  "mut",
        "override", "priv",     "pub",   "ref",     "return", "self",  "Self",
        "static",   "struct",   "super", "trait",   "try",    "type",  "typeof",
        "unsafe",   "unsized",  "use",   "virtual", "where",  "while", "yield"}) {
    EXPECT_TRUE(is_keyword(word)) << word;
  }
  for (std::string_view word :
       {"",       "_",   "a",   "i",   "gen",    "union",   "true",      "false",
        "asy",    "a s", "ass", "fo",  "SELF",   "self ",   "abstracts", "overridee",
        "yields", "us",  "inn", "typ", "virtua", "unsafe_", "e",         "d"}) {
    EXPECT_FALSE(is_keyword(word)) << word;
  }
  // A word is its bytes, not a C string: one cut short of a keyword, or
  // running on past one, is no keyword.
  EXPECT_FALSE(is_keyword(std::string_view("forx", 4)));
  EXPECT_FALSE(is_keyword(std::string_view("fo\0", 3)));
  EXPECT_TRUE(is_keyword(std::string_view("fnord", 2)));
}

TEST(Result, HoldsEitherSideThroughCopiesAndMoves) {
  Result<std::string> value = kLong;
  Result<std::string> error = Error::at(Span::input(5), "bad");
  ASSERT_TRUE(value.ok());
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(*value, kLong);
  EXPECT_EQ(value->size(), kLong.size());
  EXPECT_EQ(error.error().messages()[0].start, Span::input(5));

  Result<std::string> copy = value;
  copy = error;
  ASSERT_FALSE(copy.ok());
  EXPECT_EQ(copy.error().messages()[0].text, "bad");
  copy = std::move(value);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(std::move(copy).value(), kLong);

  Result<std::string> moved = std::move(error);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(std::move(moved).error().messages()[0].text, "bad");
}

// A read of the side a Result does not hold is the engine's own fault; it
// must stop the expansion, not read the other side's bytes.
TEST(Result, ReadingTheOtherSideThrows) {
  Result<std::string> value = kLong;
  Result<std::string> error = Error::at(Span::call_site(), "bad");
  EXPECT_THROW(value.error(), std::logic_error);
  EXPECT_THROW(error.value(), std::logic_error);
  EXPECT_THROW(*error, std::logic_error);
  const Result<std::string>& constant = error;
  EXPECT_THROW(constant.value(), std::logic_error);
}

}  // namespace
}  // namespace zintel
