// The syntax printer: items print back to exactly their input trees, the
// generics split into their impl and type forms, and where clauses.
#include "platform/print.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/parse.h"
#include "test_tokens.h"

namespace zintel::syntax {
namespace {

using test::dump;
using test::same_trees;
using test::Source;

::testing::AssertionResult parse(const Source& source, DeriveInput& out) {
  // A source that failed to become tokens is reported first, so its error is not mistaken for one
  // from the parser.
  if (!source.error.empty()) return ::testing::AssertionFailure() << source.error;
  Result<DeriveInput> item = parse_derive_input(source.tokens);
  // Only the first message of the parse error goes into the failure text.
  if (!item) return ::testing::AssertionFailure() << item.error().messages()[0].text;
  // `out` is written on success alone. Callers wrap the call in ASSERT_TRUE, so a failed parse
  // ends the test before the item is read.
  out = std::move(item).value();
  return ::testing::AssertionSuccess();
}

// Printing gives back the input itself: the same trees with the same spans,
// spacing and origins, invisible groups included.
TEST(Print, ItemsRoundTrip) {
  // The where clause is kept in the generics for every shape, but its place differs: it precedes
  // `{ t: T }` in a braced struct and follows `(T)` in a tuple struct, so both orders are here.
  // Optional trailing separators and empty lists such as `<>` and `where;` are included because a
  // printer that tidied them would no longer return the input.
  const char* const cases[] = {
      "struct S;",
      "pub struct S { a: u8, pub(crate) b: Vec<u8>, }",
      "struct S(u8, pub (crate::A));",
      "struct S<T>(T) where T: X;",
      "struct S<T>(T,) where T: X, U: Y,;",
      "struct S<T> where T: X { t: T }",
      "struct S where T: X;",
      "struct S<T> where;",
      "struct S where {}",
      "struct S<>;",
      ("#[doc = \"a\"] #[zintel(\"b\")] pub(in a::b) struct S<#[a] 'a: 'b + 'c, #[b] T: Clone + "
       "?Sized = u8, const N: usize = { 1 + 2 },> where 'a: 'static, for<'x> &'x T: Tr, T: 'a +, "
       "#[cfg(x)] U:, { a: HashMap<K, Vec<V>>, b: fn(u8) -> u8, c: <T as Tr>::X }"),
      "enum E {}",
      "enum E<T> where T: X { #[doc = \"a\"] A, pub B(u8,), C { x: u8 } = 3, D = f::<A, B>(), }",
      "union U<T> where T: Copy { a: T, b: u8 }",
      ("# [ ⟦doc = r\" hello doc\"⟧ ] # [ doc = ⟦\"ee\"⟧ ] ⟦pub⟧ struct Foo < 'x , "
       "U : ⟦std::fmt::Debug⟧ > where ⟦Vec<u8>⟧ : Clone { f : ⟦Vec<u8>⟧ , ⟦⟧ g : &⟦T⟧ }"),
      "struct S(⟦⟧ ⟦u8⟧, ⟦pub(crate)⟧ ⟦⟦T⟧⟧);",
      "enum E { ⟦⟧ A = ⟦1 + 2⟧ }",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Source source(text);
    DeriveInput item;
    ASSERT_TRUE(parse(source, item));
    TokenStream printed = to_tokens(item);
    // The trees are compared rather than their dumps, since equal text would not reveal a lost
    // span or origin. The dumps only explain a failure.
    EXPECT_TRUE(same_trees(printed, source.tokens))
        << "printed: " << dump(printed) << "\ninput:   " << dump(source.tokens);
  }
}

TEST(Print, NodesPrintTheirOwnTokens) {
  Source source(
      "#[::a::b<c>] struct S<T: Clone + 'a +> where #[x] for<'x> T: Tr<'x> { "
      "#[y] pub f: Vec<u8>, } ");
  DeriveInput item;
  ASSERT_TRUE(parse(source, item));
  // The expected strings show spacing as well as tokens: punctuation joined to what follows has no
  // space after it. So `<` before a lifetime gives `<'x`, while `<` before a plain name gives `<
  // c`.
  EXPECT_EQ(dump(to_tokens(item.attrs)), "# [ :: a :: b < c > ]");
  EXPECT_EQ(dump(to_tokens(item.attrs[0].path)), ":: a :: b < c >");
  EXPECT_EQ(dump(to_tokens(item.generics.params.pairs[0].value.type.bounds)), "Clone + 'a +");
  // A pair's `value` excludes the separator after it, while the attributes and the `for<'x>`
  // binder belong to the predicate and are printed.
  EXPECT_EQ(dump(to_tokens(item.generics.where_clause->predicates.pairs[0].value)),
            "# [ x ] for <'x > T : Tr <'x >");
  // Printing the whole field list does bring the braces and the comma after the last field.
  EXPECT_EQ(dump(to_tokens(item.data_struct.fields)), "{ # [ y ] pub f : Vec < u8 >, }");
  EXPECT_EQ(dump(to_tokens(item.data_struct.fields.fields.pairs[0].value.type)), "Vec < u8 >");

  Source variants("enum E { #[a] pub A(u8) = 1 + 2, B }");
  DeriveInput e;
  ASSERT_TRUE(parse(variants, e));
  // The value stops at `2`; the comma before `B` belongs to the pair.
  EXPECT_EQ(dump(to_tokens(e.data_enum.variants.pairs[0].value)), "# [ a ] pub A ( u8 ) = 1 + 2");
  EXPECT_EQ(dump(to_tokens(e.data_enum.variants.pairs[1].value)), "B");
}

// A forwarded empty `$vis` holds no token: printed items and variants, and
// so the ranges of errors about them, start at the keyword or the name.
TEST(Print, EmptyForwardedVisibilityIsNoToken) {
  Source source("⟦⟧ union U { a: u8 }");
  DeriveInput item;
  ASSERT_TRUE(parse(source, item));
  EXPECT_EQ(dump(to_tokens(item)), "union U { a : u8 }");

  // The second variant nests one empty group in another, and this too must leave nothing before
  // `B`. The enum printed whole still returns such a group, as the round trip of `⟦⟧ A` shows; the
  // variant printed by itself does not.
  Source variants("enum E { ⟦⟧ A, ⟦⟦⟧⟧ B(u8) }");
  DeriveInput e;
  ASSERT_TRUE(parse(variants, e));
  EXPECT_EQ(dump(to_tokens(e.data_enum.variants.pairs[0].value)), "A");
  EXPECT_EQ(dump(to_tokens(e.data_enum.variants.pairs[1].value)), "B ( u8 )");
}

TEST(Print, SplitsGenericsIntoImplAndTypeForms) {
  struct Case {
    const char* source;
    const char* impl_generics;
    const char* type_generics;
  };
  const Case cases[] = {
      {"struct S;", "", ""},
      {"struct S<>;", "", ""},
      {"struct S<'a>;", "<'a >", "<'a >"},
      {"struct S<T>;", "< T >", "< T >"},
      {"struct S<'a, T: Clone = u8, const N: usize = 3>;", "<'a , T : Clone , const N : usize >",
       "<'a , T , N >"},
      // Lifetimes come first; each parameter keeps its own comma, and one is
      // added where the lifetimes end without one.
      {"struct S<T, 'a>;", "< 'a , T , >", "< 'a , T , >"},
      {"struct S<T, U, 'a, 'b>;", "< 'a , 'b , T , U , >", "< 'a , 'b , T , U , >"},
      {"struct S<T, 'a, U>;", "< 'a , T , U >", "< 'a , T , U >"},
      {"struct S<'a, T,>;", "<'a , T ,>", "<'a , T ,>"},
      {"struct S<'a: 'b + 'c, 'b>;", "<'a : 'b + 'c , 'b >", "<'a , 'b >"},
      // Attributes stay in the impl form only; defaults never come out.
      {"struct S<#[a] 'a: 'b, #[b] T: Clone, #[c] const N: u8>;",
       "<# [ a ] 'a : 'b , # [ b ] T : Clone , # [ c ] const N : u8 >", "<'a , T , N >"},
      {"struct S<const N: usize = { 1 + 2 }>;", "< const N : usize >", "< N >"},
      {"struct S<T = Vec<u8>>;", "< T >", "< T >"},
      // A colon without bounds goes; bounds stay as written.
      {"struct S<T:, U: 'a +, V: ?Sized>;", "< T , U : 'a +, V : ? Sized >", "< T , U , V >"},
      {"struct S<T: ⟦std::fmt::Debug⟧>;", "< T : ⟦ std :: fmt :: Debug ⟧ >", "< T >"},
  };
  // Both forms are printed from the same parsed generics, impl form first, so the first print must
  // leave them unchanged for the second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Source source(c.source);
    DeriveInput item;
    ASSERT_TRUE(parse(source, item));
    TokenStream impl_generics;
    print_impl_generics(item.generics, impl_generics);
    TokenStream type_generics;
    print_type_generics(item.generics, type_generics);
    EXPECT_EQ(dump(impl_generics), c.impl_generics);
    EXPECT_EQ(dump(type_generics), c.type_generics);
  }
}

bool has_origin(const TokenTree& tree) { return tree.origin() != kNoOrigin; }

TEST(Print, AddedGenericsTokensBearTheCallSite) {
  Source source("struct S<T, 'a>;");
  DeriveInput item;
  ASSERT_TRUE(parse(source, item));
  TokenStream out;
  print_impl_generics(item.generics, out);
  // The indexes below count a lifetime as two tokens: 0 `<`, 1 `'`, 2 `a`, 3 the added comma, 4
  // `T`, 5 the comma `T` had in the input, 6 `>`. The dump is asserted first so that a different
  // length stops the test before any indexing.
  ASSERT_EQ(dump(out), "< 'a , T , >");
  // `<` and `>` are the input's; the comma after `'a` is new.
  EXPECT_EQ(out[0].span(), source.span("<"));
  EXPECT_EQ(out[0].origin(), source.span("<").input_index());
  EXPECT_EQ(out[3].span(), Span::call_site());
  EXPECT_FALSE(has_origin(out[3]));
  // `<`, `,` and `>` each occur once in this source, so looking a span up by its text is
  // unambiguous.
  EXPECT_EQ(out[5].span(), source.span(","));
  EXPECT_EQ(out.back().span(), source.span(">"));
  // Reordering must not cost a token its origin: everything but the comma at 3 still comes from
  // the input.
  for (size_t i = 0; i < out.size(); ++i) {
    if (i != 3) {
      EXPECT_TRUE(has_origin(out[i])) << i;
    }
  }

  // Generics made without angle brackets get new ones.
  item.generics.lt.reset();
  item.generics.gt.reset();
  // `out` still holds the impl form; emptying it makes the dump, `front()` and `back()` describe
  // the second print alone.
  out.clear();
  print_type_generics(item.generics, out);
  ASSERT_EQ(dump(out), "< 'a , T , >");
  EXPECT_EQ(out.front().span(), Span::call_site());
  EXPECT_EQ(out.back().span(), Span::call_site());
  EXPECT_TRUE(out.front().is_punct('<'));
  EXPECT_TRUE(out.back().is_punct('>'));
}

TEST(Print, WhereClauses) {
  struct Case {
    const char* source;
    const char* where_clause;
  };
  const Case cases[] = {
      {"struct S<T> where;", ""},
      {"struct S<T> where T: Clone;", "where T : Clone"},
      {"struct S<T> where T: Clone, {}", "where T : Clone ,"},
      {"struct S<T>(T) where T: Clone, 'a: 'b, U:, V: 'a +;",
       "where T : Clone , 'a : 'b , U :, V : 'a +"},
      {"struct S<T> where #[cfg(x)] for<'a> &'a T: Tr<'a>, {}",
       "where # [ cfg ( x ) ] for <'a > &'a T : Tr <'a >,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Source source(c.source);
    DeriveInput item;
    ASSERT_TRUE(parse(source, item));
    // Even a bare `where` with no predicates must be recorded as a clause, and the dereference
    // below depends on it.
    ASSERT_TRUE(item.generics.where_clause);
    TokenStream out = to_tokens(*item.generics.where_clause);
    EXPECT_EQ(dump(out), c.where_clause);
    // A clause without predicates may print nothing, and then there is no first token to index.
    if (!out.empty()) {
      // The keyword has to be the input's own token; the dump would look the same for a newly made
      // one.
      EXPECT_EQ(out[0].span(), source.span("where"));
    }
  }
}

}  // namespace
}  // namespace zintel::syntax
