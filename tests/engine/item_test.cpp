// The front end's parser: what it reads from every shape of item a derive
// can receive, where it stops a type, what it refuses and where it says so,
// the string argument of a list attribute, and how deep it goes.
#include "front/item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flat_source.h"

namespace zintel {
namespace {

using test::dump;
using test::FlatSource;

// ---------------------------------------------------------------------------
// A compact summary of a parsed item, so that a table row can state what was
// read: kinds, names, parameters, bound kinds, where predicates, fields,
// variants, trailing separators. A type shows as its identifier when it is a
// single-identifier path type and as «its tokens» otherwise. What the parser
// reads past without keeping (visibility, a field's type, a default, a
// discriminant) does not show; where it ends does, as the next piece read.
struct Summary {
  Tokens t;

  std::string name(uint32_t i) const {
    const Token& k = t.data[i];
    return (k.bits ? "r#" : "") + std::string(k.text.data, k.text.size);
  }
  std::string text(Range r) const { return dump(t, r); }
  std::string type(Range r, uint32_t ident) const {
    return ident != kNone ? name(ident) : "\u00AB" + text(r) + "\u00BB";
  }
  std::string bounds(const Bounds& bounds) const {
    static constexpr const char* kNames[] = {"trait", "life", "use", "raw"};
    std::string out;
    for (const Bound& b : bounds) {
      out += kNames[static_cast<int>(b.kind)];
      if (b.plus != kNone) out += "+";
    }
    return out;
  }
  std::string attrs(const Attributes& attrs) const {
    std::string out;
    for (const Attribute& a : attrs) {
      out += "#" + text(a.path);
      if (a.form == Attribute::Form::List) out += text(Range{a.list, t.data[a.list].end});
      if (a.form == Attribute::Form::NameValue) {
        out += "=" + (a.value_literal != kNone ? name(a.value_literal) : "\u00AB\u00BB");
      }
      out += " ";
    }
    return out;
  }
  std::string param(const GenericParam& p) const {
    switch (p.kind) {
      case GenericParam::Kind::Lifetime:
        return attrs(p.attrs) + text(p.lifetime) +
               (p.colon != kNone ? ":" + text(p.lifetime_bounds) : "");
      case GenericParam::Kind::Type:
        return attrs(p.attrs) + name(p.name) + (p.colon != kNone ? ":" + bounds(p.bounds) : "");
      case GenericParam::Kind::Const:
        return attrs(p.attrs) + "const " + name(p.name) + ":" + type(p.type, kNone);
    }
    return "?";
  }
  std::string predicate(const WherePredicate& p) const {
    if (p.kind == WherePredicate::Kind::Lifetime) return "life(" + text(p.tokens) + ")";
    return attrs(p.attrs) + (p.binder.empty() ? "" : "for ") +
           type(p.bounded_type, p.bounded_ident) + ":" + bounds(p.bounds);
  }
  // The list, and its trailing comma where the parser keeps commas.
  template <class T, class F>
  std::string joined(const Vec<T>& list, F each, bool comma = false) const {
    std::string out;
    for (const T& x : list) out += (out.empty() ? "" : " ") + each(x);
    return out + (comma ? "," : "");
  }
  template <class T>
  static bool trailing_comma(const Vec<T>& list) {
    return !list.empty() && list.back().comma != kNone;
  }
  // A named field shows as its name, a tuple field as `_`.
  std::string fields(const Fields& f) const {
    if (f.kind == Fields::Kind::Unit) return "";
    std::string inner =
        joined(f.fields, [&](const Field& x) { return x.name != kNone ? name(x.name) : "_"; });
    return f.kind == Fields::Kind::Named ? "{" + inner + "}" : "(" + inner + ")";
  }
  std::string item(const Item& item) const {
    static constexpr const char* kKinds[] = {"struct", "enum", "union"};
    std::string out =
        attrs(item.attrs) + kKinds[static_cast<int>(item.kind)] + " " + name(item.name);
    const Generics& g = item.generics;
    if (g.lt != kNone) {
      out += "<" +
             joined(
                 g.params, [&](auto& p) { return param(p); }, trailing_comma(g.params)) +
             ">";
    }
    if (g.where_token != kNone) {
      out +=
          " where[" +
          joined(
              g.predicates, [&](auto& p) { return predicate(p); }, trailing_comma(g.predicates)) +
          "]";
    }
    if (item.kind == Item::Kind::Enum) {
      return out + " {" +
             joined(item.variants,
                    [&](const Variant& v) {
                      return attrs(v.attrs) + name(v.name) + fields(v.fields);
                    }) +
             "}";
    }
    std::string body = fields(item.fields);
    return body.empty() ? out : out + " " + body;
  }
};

std::string text_of(const Failure& f) { return std::string(f.text.data, f.text.size); }

// A parse of `source`, which must lex; on failure the message.
struct Parsed {
  explicit Parsed(const std::string& text) : source(text) {
    EXPECT_EQ(source.error, "");
    ok = parse(source.tokens(), arena, item, fail);
  }
  FlatSource source;
  Arena arena;
  Item item;
  Failure fail{};
  bool ok;
  std::string summary() const { return Summary{source.tokens()}.item(item); }
  std::string error() const { return ok ? "" : text_of(fail); }
};

// ---------------------------------------------------------------------------

TEST(Parse, ReadsEveryShapeOfItem) {
  struct Case {
    const char* source;
    const char* summary;
  };
  const Case cases[] = {
      // Struct bodies, with the where clause in each of its places.
      {"struct S;", "struct S"},
      {"struct S {}", "struct S {}"},
      {"struct S();", "struct S ()"},
      {"pub struct S { a: u8, pub b: Vec<u8>, }", "struct S {a b}"},
      {"struct S<T>(T) where T: X;", "struct S<T> where[T:trait] (_)"},
      {"struct S<T> where T: X { t: T }", "struct S<T> where[T:trait] {t}"},
      {"struct S where T: X;", "struct S where[T:trait]"},
      {"struct S<T> where;", "struct S<T> where[]"},
      {"struct S where {}", "struct S where[] {}"},
      {"struct S<T>(T) where;", "struct S<T> where[] (_)"},
      // Visibility: restrictions, and parentheses that are a tuple field's type
      // (read past: each field is found).
      {"pub(crate) struct S(pub(crate) u8, pub (crate::A), pub(in a::b) u8, pub(self) T, "
       "pub(super) u8, pub () );",
       "struct S (_ _ _ _ _ _)"},
      // Generic parameters of every kind, with attributes, bounds and defaults.
      {"struct S<'a, T: Clone = u8, const N: usize = 3>;", "struct S<'a T:trait const N:«usize»>"},
      {"struct S<#[a] 'a: 'b + 'c, 'b:, #[b] T: Bound + 'a + ?Sized = Default, U:, V,>;",
       "struct S<#a 'a:'b + 'c 'b: #b T:trait+life+trait U: V,>"},
      {"struct S<const N: usize = -1, const M: u8 = N, const K: u8 = { N + 1 }, "
       "const L: bool = true, const P: u8 = crate::P>;",
       "struct S<const N:«usize» const M:«u8» const K:«u8» const L:«bool» const P:«u8»>"},
      {"struct S<>;", "struct S<>"},
      {"struct S<T = Vec<Vec<u8>>, U = HashMap<K, V>>;", "struct S<T U>"},
      // Bounds of every kind; only plain trait bounds are constraints.
      {"struct S<T: for<'a> Fn(&'a u8) -> u8 + use<'a, T> + (Clone) + ::std::fmt::Debug "
       "+ ~const Tr + ?Sized + 'static + Iterator<Item = u8> + (?Sized) + 'a +>;",
       "struct S<T:trait+use+trait+trait+raw+trait+life+trait+trait+life+>"},
      {"struct S<T: Tr<'a, u8, N = 3, Assoc: Clone + 'a, Gat<'b> = &'b u8>>;", "struct S<T:trait>"},
      {"struct S<T: (const Tr) + (async Fn()) + (!Send) + (for<'a> Tr<'a>)>;",
       "struct S<T:raw+raw+raw+trait>"},
      // Where clauses: lifetime and type predicates, empty and `+`-ended bound
      // lists, binders, attributes, qualified and non-identifier bounded types.
      {"struct S<'a, T> where 'a: 'static, T:, T: 'a +, Vec<T>: Debug, for<'b> &'b T: Tr, "
       "#[cfg(x)] T: Clone, <T as Tr>::X: Copy, Self: Sized, ::T: A, T::X: A, {}",
       "struct S<'a T> where[life('a : 'static) T: T:life+ «Vec < T >»:trait for «&'b T»:trait "
       "#cfg( x ) T:trait «< T as Tr >:: X»:trait Self:trait «:: T»:trait «T :: X»:trait,] {}"},
      {"struct S<T> where T: A, U: B, (T, U): C;",
       "struct S<T> where[T:trait U:trait «( T , U )»:trait]"},
      // A bounded type may be a trait object with `+`; the `:` ends it.
      {"struct S<T>(T) where dyn std::any::Any + Send: std::any::Any;",
       "struct S<T> where[«dyn std :: any :: Any + Send»:trait] (_)"},
      {"struct S<T>(T) where for<'a> dyn Fn(&'a u8) + Send: Sync;",
       "struct S<T> where[for «dyn Fn ( &'a u8 ) + Send»:trait] (_)"},
      {"struct S<T>(T) where A + Send: B, T: C;",
       "struct S<T> where[«A + Send»:trait T:trait] (_)"},
      // Enums.
      {"enum E {}", "enum E {}"},
      {"enum E { A, B(u8), C { x: u8 }, D = 1, F = (1, 2).0, G = 1 << 2, }",
       "enum E {A B(_) C{x} D F G}"},
      {"enum E { A = f::<A, B>(), B = g::<Vec<u8>, fn() -> u8>(), C = { x, y } }",
       "enum E {A B C}"},
      // Angle brackets in a discriminant: casts, qualified paths, forwarded
      // expressions; and `<` as an operator.
      {"enum E { A = <u8 as Tr<u8, u16>>::X, B = 3 as Alias<u8, u16>, C = \u27E6f::<a, b>()\u27E7, "
       "D = 1 < 2, E = a<b, F = -<T>::X, }",
       "enum E {A B C D E F}"},
      {"pub enum E<T> where T: X { #[doc = \"a\"] pub A(T), B { #[x] pub f: T } }",
       "enum E<T> where[T:trait] {#doc=\"a\" A(_) B{f}}"},
      // Unions.
      {"union U { a: u8, b: f32 }", "union U {a b}"},
      {"union U<T> where T: Copy { a: T, }", "union U<T> where[T:trait] {a}"},
      // Attributes of every form, raw identifiers.
      {"#[doc = \"x\"] #[derive(Display)] #[zintel(\"m\")] #[a::b] #[::c = 1 + 2] "
       "#[r#type[x]] #[d{}] struct S;",
       "#doc=\"x\" #derive( Display ) #zintel( \"m\" ) #a :: b #:: c=«» #r#type[ x ] #d{} struct "
       "S"},
      {"struct r#S<r#T> { r#type: r#T, union: u8 }", "struct r#S<r#T> {r#type union}"},
      // 2015 code: the keywords of 2018 name items, fields, variants and
      // parameters, and start a trait's path; `async` before a path is
      // still the modifier.
      {"struct dyn { dyn: u8, async: u8, await: u8, try: u8 }", "struct dyn {dyn async await try}"},
      {"enum try { dyn, async(u8), await { try: u8 } = 1 }", "enum try {dyn async(_) await{try}}"},
      {"struct async<'await, dyn, try: Clone, const await: usize>(dyn, try);",
       "struct async<'await dyn try:trait const await:«usize»> (_ _)"},
      {"struct S<T: async, U: try::Tr + dyn, V: async<u8> + Send, W: async Fn(), X: async ?Tr>;",
       "struct S<T:trait U:trait+trait V:trait+trait W:raw X:raw>"},
      {"struct S<dyn, await>(dyn) where dyn: Clone, await: async;",
       "struct S<dyn await> where[dyn:trait await:trait] (_)"},
      // A macro in type position, braces included.
      {"struct S { a: m!{u8}, b: m!(u8), c: a::m![u8] }", "struct S {a b c}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    ASSERT_TRUE(p.ok) << p.error();
    EXPECT_EQ(p.summary(), c.summary);
  }
}

// Each type is read where a tuple field and a named field stand, and where a
// where predicate's bounded type does: the type must end exactly where it
// ends, so the field or the predicate after it is found, the bounded type
// (which is kept) is the type's tokens, and only single-identifier path types
// have an identifier.
TEST(Parse, FindsWhereEveryTypeEnds) {
  struct Case {
    const char* type;
    const char* ident;  // "" when the type is not a single-identifier path type
  };
  const Case cases[] = {
      {"T", "T"},
      {"r#type", "r#type"},
      {"Self", "Self"},
      {"u8", "u8"},
      {"::T", ""},
      {"T<>", ""},
      {"Self::X", ""},
      {"crate::m::T", ""},
      {"HashMap<K, Vec<V>>", ""},
      {"Vec<Vec<Vec<u8>>>", ""},
      {"Option<Box<dyn for<'a> Tr<'a>>>", ""},
      {"Tr<Item = u8, N = 3, Assoc: Clone>", ""},
      {"S<-1, true, 'a, {N}, \"s\">", ""},
      {"T::<u8>::X", ""},
      {"<T as Tr>::X", ""},
      {"<T>::X::Y", ""},
      {"<Vec<T> as Tr<U>>::X", ""},
      {"fn(A) -> B", ""},
      {"fn(a: A, _: B) -> B", ""},
      {"extern \"C\" fn()", ""},
      {"unsafe extern \"C\" fn(u8, ...)", ""},
      {"unsafe fn() -> !", ""},
      {"for<'a> fn(&'a u8)", ""},
      {"fn() -> fn() -> u8", ""},
      {"fn() -> Vec<u8>", ""},
      {"[u8; N]", ""},
      {"[u8; { N + 1 }]", ""},
      {"[T]", ""},
      {"()", ""},
      {"(A, B)", ""},
      {"(T,)", ""},
      {"(T)", ""},
      {"&'a mut T", ""},
      {"&&T", ""},
      {"&'static str", ""},
      {"*const T", ""},
      {"*mut [u8]", ""},
      {"dyn A + B", ""},
      {"dyn A + 'static + Send", ""},
      {"dyn for<'a> Fn(&'a u8) -> u8 + Send", ""},
      {"impl A", ""},
      {"impl Iterator<Item = u8> + use<'a> + 'a", ""},
      {"Box<dyn Fn(u8) -> u8 + Send>", ""},
      {"Box<Tr + Send>", ""},
      {"!", ""},
      {"_", ""},
      {"m!(x)", ""},
      {"m![x]", ""},
      {"a::m!{x}", ""},
      // Invisible groups are seen through.
      {"\u27E6T\u27E7", "T"},
      {"\u27E6\u27E6T\u27E7\u27E7", "T"},
      {"\u27E6Vec<u8>\u27E7", ""},
      {"&\u27E6T\u27E7", ""},
      {"Vec<\u27E6T\u27E7>", ""},
      {"&\u27E6dyn Tr + Send\u27E7", ""},
      {"*const \u27E6dyn Tr + Send\u27E7", ""},
      {"fn() -> \u27E6dyn Tr + 'static\u27E7", ""},
      {"dyn ::core::any::Any", ""},
      {"&dyn ::core::fmt::Debug", ""},
      // 2015 code, where the keywords of 2018 are identifiers.
      {"dyn", "dyn"},
      {"try", "try"},
      {"async::T", ""},
      {"m::await::T", ""},
      {"try<u8>", ""},
      {"dyn<u8>", ""},
      {"dyn::<u8>", ""},
      {"dyn!(x)", ""},
      {"Vec<dyn>", ""},
      {"&dyn", ""},
      {"dyn + Send", ""},
      {"dyn try::Tr", ""},
      {"dyn 'a + ?Sized", ""},
      {"dyn !Tr", ""},
      {"Box<dyn async::Tr<dyn>>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FlatSource alone(c.type);
    const std::string type = c.type;
    for (const std::string& item :
         {"struct S(" + type + ", u8);", "struct S { f: " + type + ", g: u8 }"}) {
      SCOPED_TRACE(item);
      Parsed p(item);
      ASSERT_TRUE(p.ok) << p.error();
      EXPECT_EQ(p.summary(), item[8] == '(' ? "struct S (_ _)" : "struct S {f g}");
    }
    Parsed p("struct S where " + type + ": A, u8: B;");
    ASSERT_TRUE(p.ok) << p.error();
    const Vec<WherePredicate>& predicates = p.item.generics.predicates;
    ASSERT_EQ(predicates.size, 2u);
    Summary s{p.source.tokens()};
    // A leading `for<…>` is the predicate's binder.
    EXPECT_EQ(s.text(Range{predicates[0].binder.begin, predicates[0].bounded_type.end}),
              dump(alone.tokens(), Range{0, alone.tokens().size}));
    EXPECT_EQ(s.type(predicates[0].bounded_type, predicates[0].bounded_ident),
              *c.ident ? c.ident : "\u00AB" + s.text(predicates[0].bounded_type) + "\u00BB");
    EXPECT_EQ(s.type(predicates[1].bounded_type, predicates[1].bounded_ident), "u8");
  }
}

// What the compiler hands over for an item written by `macro_rules!`:
// forwarded fragments inside invisible groups.
TEST(Parse, SeesThroughInvisibleGroups) {
  Parsed p(
      "# [ ⟦doc = r\" hello doc\"⟧ ] # [ doc = ⟦\"ee\"⟧ ] # [ ⟦zintel(\"x\")⟧ ] ⟦pub⟧ struct Foo "
      "< 'x , U : ⟦std::fmt::Debug⟧ > where ⟦Vec<u8>⟧ : Clone , ⟦T⟧ : ⟦⟦Clone⟧⟧ "
      "{ f : ⟦Vec<u8>⟧ , ⟦pub(crate)⟧ g : ⟦⟦T⟧⟧ , ⟦⟧ h : &⟦T⟧ }");
  ASSERT_TRUE(p.ok) << p.error();
  const FlatSource& source = p.source;
  Tokens t = source.tokens();
  Summary s{t};
  const Item& item = p.item;

  ASSERT_EQ(item.attrs.size, 3u);
  const Attribute& doc = item.attrs[0];
  EXPECT_TRUE(doc.path_is(t, "doc"));
  EXPECT_EQ(doc.form, Attribute::Form::NameValue);
  EXPECT_EQ(doc.value_literal, source.at("r\" hello doc\"", 0));
  EXPECT_EQ(s.text(Range{doc.brackets, t.data[doc.brackets].end}), "[ ⟦ doc = r\" hello doc\" ⟧ ]");

  const Attribute& value = item.attrs[1];
  EXPECT_EQ(value.value_literal, source.at("\"ee\"", 0));

  const Attribute& list = item.attrs[2];
  EXPECT_TRUE(list.path_is(t, "zintel"));
  EXPECT_EQ(list.form, Attribute::Form::List);
  EXPECT_EQ(list.list, source.at("(", 0));

  EXPECT_EQ(item.first, source.at("#", 0));

  EXPECT_EQ(p.summary(),
            "#doc=r\" hello doc\" #doc=\"ee\" #zintel( \"x\" ) struct Foo<'x U:trait> "
            "where[«⟦ Vec < u8 > ⟧»:trait T:trait] {f g h}");
  // A bound or a type that is an invisible group prints as that one group.
  const GenericParam& u = item.generics.params[1];
  Range bound = u.bounds[0].tokens;
  EXPECT_EQ(s.text(bound), "⟦ std :: fmt :: Debug ⟧");
  EXPECT_EQ(next_tree(t, bound.begin, bound.end), source.at("⟦", 4));
  EXPECT_EQ(t.data[next_tree(t, bound.begin, bound.end)].end, bound.end);
  const WherePredicate& vec = item.generics.predicates[0];
  uint32_t tree = next_tree(t, vec.bounded_type.begin, vec.bounded_type.end);
  EXPECT_TRUE(is_invisible(t.data[tree]));
  EXPECT_EQ(t.data[tree].end, vec.bounded_type.end);
  EXPECT_EQ(item.generics.predicates[1].bounded_ident, source.at("T", 0));
}

// A range that starts inside an invisible group, or ends inside one, prints
// as the part of its content it covers; covered whole, the group is one tree.
TEST(Parse, RangesPrintThePartOfAGroupTheyCover) {
  FlatSource source("a ⟦b c⟧ ⟦d⟧ e");  // a0 ⟦1 b2 c3 ⟦4 d5 e6
  Tokens t = source.tokens();
  EXPECT_EQ(dump(t, Range{0, 7}), "a ⟦ b c ⟧ ⟦ d ⟧ e");
  EXPECT_EQ(dump(t, Range{3, 7}), "c ⟦ d ⟧ e");
  EXPECT_EQ(dump(t, Range{0, 3}), "a b");
  EXPECT_EQ(dump(t, Range{1, 6}), "⟦ b c ⟧ ⟦ d ⟧");
  EXPECT_EQ(dump(t, Range{2, 6}), "b c ⟦ d ⟧");
  EXPECT_EQ(dump(t, Range{5, 6}), "d");
}

// The first and last trees of the item and of each variant as they print:
// the span of an error over the whole of one.
TEST(Parse, KnowsWhereEachPieceStartsAndEnds) {
  struct Case {
    const char* source;
    const char* first;
    int first_nth;
    const char* last;
    int last_nth;
  };
  const Case items[] = {
      {"#[doc = \"x\"] pub struct S;", "#", 0, ";", 0},
      {"pub(crate) union U { a: u8 }", "pub", 0, "{", 0},
      {"⟦pub⟧ struct S(u8) where u8: Copy;", "⟦", 0, ";", 0},
      {"⟦⟧ enum E { A }", "enum", 0, "{", 0},
      {"struct S<T> where T: Copy { t: T }", "struct", 0, "{", 0},
  };
  for (const Case& c : items) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    ASSERT_TRUE(p.ok) << p.error();
    EXPECT_EQ(p.item.first, p.source.at(c.first, c.first_nth));
    EXPECT_EQ(p.item.last, p.source.at(c.last, c.last_nth));
  }
  const Case variants[] = {
      {"enum E { A }", "A", 0, "A", 0},
      {"enum E { #[doc = \"a\"] A(u8) }", "#", 0, "(", 0},
      {"enum E { pub A { x: u8 } }", "pub", 0, "{", 1},
      {"enum E { A = 1 + 2 }", "A", 0, "2", 0},
      {"enum E { A = ⟦1 + 2⟧ }", "A", 0, "⟦", 0},
      {"enum E { ⟦pub⟧ A = (1) }", "⟦", 0, "(", 0},
      // A discriminant ends at the `,` outside its generic arguments.
      {"enum E { A = 1 < 2, B }", "A", 0, "2", 0},
      {"enum E { A = <u8 as Tr<u8, u16>>::X, B }", "A", 0, "X", 0},
      {"enum E { A = 3 as Alias<u8, u16>, B }", "A", 0, ">", 0},
      {"enum E { A = g::<Vec<u8>, fn() -> u8>(), B }", "A", 0, "(", 1},
  };
  for (const Case& c : variants) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    ASSERT_TRUE(p.ok) << p.error();
    ASSERT_GE(p.item.variants.size, 1u);
    EXPECT_EQ(p.item.variants[0].first, p.source.at(c.first, c.first_nth));
    EXPECT_EQ(p.item.variants[0].last, p.source.at(c.last, c.last_nth));
  }
}

TEST(Parse, KeepsTheInputsOwnTokens) {
  Parsed p("#[doc = \"x\"] pub struct S<'a, T: Clone> where T: Copy { a: &'a T }");
  ASSERT_TRUE(p.ok) << p.error();
  const FlatSource& s = p.source;
  const Item& item = p.item;
  EXPECT_EQ(item.name, s.at("S", 0));
  EXPECT_EQ(item.attrs[0].pound, s.at("#", 0));
  EXPECT_EQ(item.attrs[0].value_literal, s.at("\"x\"", 0));
  EXPECT_EQ(item.generics.lt, s.at("<", 0));
  EXPECT_EQ(item.generics.gt, s.at(">", 0));
  EXPECT_EQ(item.generics.params[0].comma, s.at(",", 0));
  EXPECT_EQ(item.generics.params[0].name, s.at("'", 0));
  EXPECT_EQ(item.generics.params[1].colon, s.at(":", 0));
  EXPECT_EQ(item.generics.where_token, s.at("where", 0));
  EXPECT_EQ(item.generics.predicates[0].colon, s.at(":", 1));
  EXPECT_EQ(item.generics.predicates[0].bounded_ident, s.at("T", 1));
  EXPECT_EQ(item.fields.fields[0].name, s.at("a", 1));  // after the lifetime's `a`
  EXPECT_EQ(item.last, s.at("{", 0));
}

// What the item's frame refuses, with the message and the token it points
// at ("" for the call site), as the old parser did.
TEST(Parse, RefusesMalformedInput) {
  struct Case {
    const char* source;
    const char* message;
    const char* at;
    int nth;
  };
  const Case cases[] = {
      {"", "unexpected end of input, expected one of: `struct`, `enum`, `union`", "", 0},
      {"fn f() {}", "expected one of: `struct`, `enum`, `union`", "fn", 0},
      {"pub(crate) trait T {}", "expected one of: `struct`, `enum`, `union`", "trait", 0},
      {"struct S; x", "unexpected token", "x", 0},
      {"struct S {} ;", "unexpected token", ";", 0},
      {"struct S(u8); ⟦x⟧", "unexpected token", "x", 0},
      {"struct S", "unexpected end of input, expected one of: `where`, `{`, `(`, `;`", "", 0},
      {"struct S = 1;", "expected one of: `where`, `{`, `(`, `;`", "=", 0},
      {"struct 1;", "expected identifier", "1", 0},
      {"struct struct;", "expected identifier", "struct", 1},
      {"#![inner] struct S;", "inner attributes are not allowed here", "!", 0},
      {"# struct S;", "expected `[`", "struct", 0},
      {"#[a b] struct S;", "unexpected token", "b", 0},
      {"#[a =] struct S;", "unexpected end of input, expected expression", "[", 0},
      {"#[a(x) y] struct S;", "unexpected token", "y", 0},
      {"#[] struct S;", "unexpected end of input, expected identifier", "[", 0},
      {"#[a::] struct S;", "unexpected end of input, expected identifier", "[", 0},
      {"#[1] struct S;", "expected identifier", "1", 0},
      {"struct S { a u8 }", "expected `:`", "u8", 0},
      {"struct S { a: u8, b u8 }", "expected `:`", "u8", 1},
      {"struct S { a: }", "unexpected end of input, expected type", "{", 0},
      {"struct S { 1: u8 }", "expected identifier", "1", 0},
      {"struct S(u8,,);", "expected type", ",", 1},
      {"struct S(u8 = 1);", "expected `,`", "=", 0},
      {"struct S(u8)", "unexpected end of input, expected `;`", "", 0},
      {"struct S(u8) {}", "expected `;`", "{", 0},
      {"struct S<T;", "expected `,` or `>`", ";", 0},
      {"struct S<T: Clone", "unexpected end of input, expected `,` or `>`", "", 0},
      {"struct S<1>;", "expected identifier", "1", 0},
      {"struct S<const N>;", "expected `:`", ">", 0},
      {"struct S<const N: >;", "expected type", ">", 0},
      {"struct S<const N: u8 = >;", "expected expression", ">", 0},
      {"struct S<T = >;", "expected type", ">", 0},
      {"struct S where T {}", "expected `:`", "{", 0},
      {"struct S where T = u8 {}", "expected `:`", "=", 0},
      {"struct S where 'a {}", "expected `:`", "{", 0},
      {"struct S where for T: A {}", "expected `<`", "T", 0},
      {"enum E;", "expected `{`", ";", 0},
      {"enum E { A B }", "expected `,`", "B", 0},
      {"enum E { A = }", "unexpected end of input, expected expression", "{", 0},
      {"enum E { A = , B }", "expected expression", ",", 0},
      {"enum E { 1 }", "expected identifier", "1", 0},
      {"union U(u8);", "expected `{`", "(", 0},
      {"struct S { match: u8 }", "expected identifier", "match", 0},
      {"enum E { yield }", "expected identifier", "yield", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    if (p.ok) {
      ADD_FAILURE() << "parsed as: " << p.summary();
      continue;
    }
    EXPECT_EQ(p.fail.kind, FailKind::Error);
    EXPECT_EQ(p.error(), c.message);
    Span at = *c.at ? p.source.span(c.at, c.nth) : Span::call_site();
    EXPECT_EQ(p.fail.start, at);
    EXPECT_EQ(p.fail.end, at);
  }
}

// Inside what it keeps as ranges (a type, a bound, generic arguments), the
// parser checks no more than where the range ends and that a type starts
// like one: input the old full grammar refused, which the compiler never
// hands to a derive, reads as the range it spans, or fails later.
TEST(Parse, ChecksOnlyTheExtentOfWhatItKeepsAsRanges) {
  struct Case {
    const char* source;
    const char* message;  // "" when it is read
    const char* at;
    int nth;
  };
  const Case cases[] = {
      {"struct S(u8 u8);", "", "", 0},  // old: "expected `,`"
      // old: "expected `,`" at `b`: the type runs on to the lone `:`.
      {"struct S { a: u8 b: u8 }", "expected `,`", ":", 1},
      {"struct S(&u8 + Send);", "", "", 0},     // old: "expected `,`"
      {"struct S(*u8);", "", "", 0},            // old: "expected `const` or `mut`"
      {"struct S(m!);", "", "", 0},             // old: "expected delimiter"
      {"struct S([u8; ]);", "", "", 0},         // old: "expected expression"
      {"struct S(<T as Tr>);", "", "", 0},      // old: "expected `::`"
      {"struct S(impl);", "", "", 0},           // old: "expected trait bound"
      {"struct S(fn(u8 u8));", "", "", 0},      // old: "expected `,`"
      {"struct S<T: use<1>>;", "", "", 0},      // old: "expected lifetime or identifier"
      {"struct S where T: A B {}", "", "", 0},  // old: "expected `{` or `;`"
      // A type, a bound or a lifetime's bounds need not start like one.
      {"struct S(match::T);", "", "", 0},            // old: "expected type"
      {"struct S(where);", "", "", 0},               // old: "expected type"
      {"struct S(1);", "", "", 0},                   // old: "expected type"
      {"struct S<T: move>;", "", "", 0},             // old: "expected `,` or `>`"
      {"struct S<T: ~Tr>;", "", "", 0},              // old: "expected `const`"
      {"struct S<T: ?>;", "", "", 0},                // old: "expected identifier"
      {"struct S<T: for<'a>>;", "", "", 0},          // old: "expected identifier"
      {"struct S<'a: 'b + T>;", "", "", 0},          // old: "expected `,` or `>`"
      {"struct S<const N: u8 = m!()>;", "", "", 0},  // old: "expected `,` or `>`"
      // An unclosed `<` runs to the end of the group around it.
      {"struct S(Vec<u8);", "unexpected end of input, expected `>`", "(", 0},
      {"struct S<T: Tr<u8;", "unexpected end of input, expected `>`", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    EXPECT_EQ(p.error(), c.message);
    if (!p.ok) {
      EXPECT_EQ(p.fail.start, *c.at ? p.source.span(c.at, c.nth) : Span::call_site());
    }
  }
}

// Angle brackets are the one thing that nests in the parser, and only as a
// count; groups and invisible groups take any depth.
TEST(Parse, NestsAnyGroupsAndTwentyThousandAngleBrackets) {
  auto nested_angles = [](int n) {
    std::string s = "struct S(";
    for (int i = 0; i < n; ++i) s += "A<";
    s += "u8";
    for (int i = 0; i < n; ++i) s += ">";
    return s + ");";
  };
  Parsed deepest(nested_angles(20000));
  EXPECT_TRUE(deepest.ok) << deepest.error();
  Parsed too_deep(nested_angles(20001));
  ASSERT_FALSE(too_deep.ok);
  EXPECT_EQ(too_deep.error(), "nested too deeply");
  EXPECT_EQ(too_deep.fail.start, too_deep.source.span("<", 20000));

  struct Nesting {
    const char* open;
    const char* close;
    bool type;  // the nesting is a type, not only an expression
  };
  for (const Nesting& n : {Nesting{"(", ")", true}, Nesting{"[", "]", true},
                           Nesting{"{", "}", false}, Nesting{"\u27E6", "\u27E7", true}}) {
    std::string open = n.open;
    std::string close = n.close;
    std::string inner;
    for (int i = 0; i < 200000; ++i) inner += open;
    inner += "u8";
    for (int i = 0; i < 200000; ++i) inner += close;
    SCOPED_TRACE(open);
    if (n.type) {
      Parsed field("struct S(" + inner + ");");
      EXPECT_TRUE(field.ok) << field.error();
    }
    Parsed discriminant("enum E { A = " + inner + " }");
    EXPECT_TRUE(discriminant.ok) << discriminant.error();
  }
}

// ---------------------------------------------------------------------------
// Attributes

TEST(Attribute, PathIsComparesTheWholePath) {
  struct Case {
    const char* source;
    bool is_zintel;
  };
  const Case cases[] = {
      {"#[zintel] struct S;", true},
      {"#[zintel(x)] struct S;", true},   // the form plays no part
      {"#[zintel = 1] struct S;", true},  //
      {"#[zintel{}] struct S;", true},    //
      {"#[⟦zintel⟧] struct S;", true},    // read through the invisible group
      {"#[::zintel] struct S;", false},   // leading `::`
      {"#[a::zintel] struct S;", false},  // two segments
      {"#[zintel::a] struct S;", false},  //
      {"#[r#zintel] struct S;", false},   // a raw identifier is spelled otherwise
      {"#[zintel<T>] struct S;", false},  // generic arguments
      {"#[Zintel] struct S;", false},     // case matters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    ASSERT_TRUE(p.ok) << p.error();
    ASSERT_EQ(p.item.attrs.size, 1u);
    EXPECT_EQ(p.item.attrs[0].path_is(p.source.tokens(), "zintel"), c.is_zintel);
  }
}

TEST(Attribute, ReadsTheFormAndTheLiteralValue) {
  struct Case {
    const char* source;
    Attribute::Form form;
    const char* literal;  // the name-value literal; "" when there is none
  };
  const Case cases[] = {
      {"#[doc = \"x\"] struct S;", Attribute::Form::NameValue, "\"x\""},
      {"#[doc = r#\"x\"#] struct S;", Attribute::Form::NameValue, "r#\"x\"#"},
      {"#[doc = 1] struct S;", Attribute::Form::NameValue, "1"},
      {"#[doc = ⟦\"ee\"⟧] struct S;", Attribute::Form::NameValue, "\"ee\""},
      {"#[doc = ⟦⟦\"ee\"⟧⟧] struct S;", Attribute::Form::NameValue, "\"ee\""},
      {"#[⟦doc = \"x\"⟧] struct S;", Attribute::Form::NameValue, "\"x\""},
      {"#[doc = -1] struct S;", Attribute::Form::NameValue, ""},
      {"#[doc = \"a\" \"b\"] struct S;", Attribute::Form::NameValue, ""},
      {"#[doc = m!()] struct S;", Attribute::Form::NameValue, ""},
      {"#[doc(hidden)] struct S;", Attribute::Form::List, ""},
      {"#[doc[hidden]] struct S;", Attribute::Form::List, ""},
      {"#[⟦doc(hidden)⟧] struct S;", Attribute::Form::List, ""},
      {"#[doc] struct S;", Attribute::Form::Path, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    ASSERT_TRUE(p.ok) << p.error();
    const Attribute& attr = p.item.attrs[0];
    EXPECT_EQ(attr.form, c.form);
    EXPECT_EQ(
        attr.value_literal != kNone ? Summary{p.source.tokens()}.name(attr.value_literal) : "",
        c.literal);
  }
}

TEST(Attribute, ParsesTheStringArgument) {
  struct Case {
    const char* source;
    const char* literal;  // the literal on success, else ""
    const char* message;  // the error on failure
    const char* at;       // where the error points
    int nth;
  };
  const Case cases[] = {
      {"#[zintel(\"x\")]", "\"x\"", "", "", 0},
      {"#[zintel[\"x\"]]", "\"x\"", "", "", 0},
      {"#[zintel{\"x\"}]", "\"x\"", "", "", 0},
      {"#[zintel(r\"x\")]", "r\"x\"", "", "", 0},
      {"#[zintel(r#\"x\"#)]", "r#\"x\"#", "", "", 0},
      {"#[zintel(\"x\"suffix)]", "\"x\"suffix", "", "", 0},
      {"#[zintel(⟦\"x\"⟧)]", "\"x\"", "", "", 0},
      {"#[⟦zintel(\"x\")⟧]", "\"x\"", "", "", 0},
      {"#[zintel]", "", "expected attribute arguments in parentheses: #[zintel(...)]", "[", 0},
      {"#[::a::zintel]", "", "expected attribute arguments in parentheses: #[::a::zintel(...)]",
       "[", 0},
      {"#[a::<T>::zintel]", "", "expected attribute arguments in parentheses: #[a::zintel(...)]",
       "[", 0},
      {"#[zintel = \"x\"]", "", "expected parentheses: #[zintel(...)]", "[", 0},
      {"#[r#zintel = \"x\"]", "", "expected parentheses: #[r#zintel(...)]", "[", 0},
      {"#[⟦a⟧::⟦b⟧ = \"x\"]", "", "expected parentheses: #[a::b(...)]", "[", 0},
      {"#[zintel()]", "", "unexpected end of input, expected string literal", "(", 0},
      {"#[zintel{}]", "", "unexpected end of input, expected string literal", "{", 0},
      {"#[zintel(⟦⟧)]", "", "unexpected end of input, expected string literal", "(", 0},
      {"#[zintel(42)]", "", "expected string literal", "42", 0},
      {"#[zintel(b\"x\")]", "", "expected string literal", "b\"x\"", 0},
      {"#[zintel(br\"x\")]", "", "expected string literal", "br\"x\"", 0},
      {"#[zintel(c\"x\")]", "", "expected string literal", "c\"x\"", 0},
      {"#[zintel('x')]", "", "expected string literal", "'x'", 0},
      {"#[zintel(x)]", "", "expected string literal", "x", 0},
      {"#[zintel((\"x\"))]", "", "expected string literal", "(", 1},
      {"#[zintel(\"a\", \"b\")]", "", "unexpected token", ",", 0},
      {"#[zintel(\"a\" \"b\")]", "", "unexpected token", "\"b\"", 0},
      {"#[zintel(\"a\",)]", "", "unexpected token", ",", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(std::string(c.source) + " struct S;");
    ASSERT_TRUE(p.ok) << p.error();
    uint32_t literal = kNone;
    Failure fail{};
    bool ok = string_argument(p.source.tokens(), p.item.attrs[0], p.arena, literal, fail);
    if (*c.literal) {
      ASSERT_TRUE(ok) << text_of(fail);
      EXPECT_EQ(literal, p.source.at(c.literal, 0));
      continue;
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(fail.kind, FailKind::Error);
    EXPECT_EQ(text_of(fail), c.message);
    EXPECT_EQ(fail.start, p.source.span(c.at, c.nth));
    EXPECT_EQ(fail.end, p.source.span(c.at, c.nth));
  }
}

}  // namespace
}  // namespace zintel
