// The derive-input parser: what it reads from every shape of item a derive
// can receive, where it stops a type, what it refuses and where it says so,
// and the string argument of a list attribute.
#include "platform/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/print.h"
#include "test_tokens.h"

namespace zintel::syntax {
namespace {

using test::dump;
using test::Source;

// ---------------------------------------------------------------------------
// A compact summary of a parsed item, so that a table row can state what was
// read: kinds, names, parameters, bound kinds, where predicates, fields,
// variants, trailing separators. A type shows as its identifier when it is a
// single-identifier path type and as «its tokens» otherwise.

std::string summary(const Type& type) {
  // The identifier is set only for a type that is one plain name, so `T` prints as T and `Vec<u8>`
  // as «Vec < u8 >». The marks show where the parser ended the type, which a bare token dump run
  // together with its neighbours would hide.
  return type.ident ? type.ident->to_string() : "\u00AB" + dump(type.tokens) + "\u00BB";
}

// Writes one word per bound and a `+` only where the input had one, so `T: Clone + 'a +` gives
// "trait+life+" and a lost trailing `+` is visible. The bounds' tokens are not shown, only how
// each was classified.
std::string summary(const Bounds& bounds) {
  // Indexed by the numeric value of the bound's kind, so the names must stay in the order of its
  // enumerators; reordering those would mislabel the bounds without a compile error.
  static constexpr const char* kNames[] = {"trait", "life", "use", "raw"};
  std::string out;
  for (const auto& pair : bounds.pairs) {
    out += kNames[static_cast<int>(pair.value.kind)];
    if (pair.punct) out += "+";
  }
  return out;
}

// Each attribute ends in a space, so the text can be put straight before whatever carries it: an
// item, a field, a variant, a parameter or a predicate.
std::string summary(const Attributes& attrs) {
  std::string out;
  for (const Attribute& attr : attrs) {
    out += "#" + dump(to_tokens(attr.path));
    // `list` is dereferenced only for the List form. Wrapping the group in a stream of its own
    // makes dump print the delimiters too, which keeps `#[d{}]` and `#[d()]` apart.
    if (attr.form == Attribute::Form::List) out += dump({*attr.list});
    if (attr.form == Attribute::Form::NameValue) {
      // A value recognised as a single literal prints bare, any other value as its tokens between
      // marks: `#[::c = 1 + 2]` gives `#:: c=«1 + 2»`.
      out += "=" + (attr.value_literal ? attr.value_literal->text
                                       : "\u00AB" + dump(attr.value) + "\u00BB");
    }
    out += " ";
  }
  return out;
}

// No visibility gives no text at all, not even a space, so callers need not test for it.
std::string vis(const TokenStream& tokens) { return tokens.empty() ? "" : dump(tokens) + " "; }

// The kind says which of the three members to read. The colon is printed from the parsed colon and
// not from the presence of bounds, so `U:` and `V` stay distinct although neither has a bound.
std::string summary(const GenericParam& param) {
  switch (param.kind) {
    case GenericParam::Kind::Lifetime: {
      const LifetimeParam& p = param.lifetime;
      return summary(p.attrs) + dump(p.lifetime) + (p.colon ? ":" + dump(p.bounds) : "");
    }
    case GenericParam::Kind::Type: {
      // Bounds are reduced to their kinds while the default is dumped in full: `T: Clone = u8`
      // gives "T:trait=u8".
      const TypeParam& p = param.type;
      return summary(p.attrs) + p.ident.to_string() + (p.colon ? ":" + summary(p.bounds) : "") +
             (p.eq ? "=" + dump(p.default_value) : "");
    }
    case GenericParam::Kind::Const: {
      // The type of a const parameter goes through the Type overload and may show as «tokens»; the
      // default is an expression and is dumped as it stands, so `-1` reads `- 1`, two tokens.
      const ConstParam& p = param.constant;
      return summary(p.attrs) + "const " + p.ident.to_string() + ":" + summary(p.type) +
             (p.eq ? "=" + dump(p.default_value) : "");
    }
  }
  // Reached only if the kind is none of the three. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point here when a kind is added.
  return "?";
}

// A lifetime predicate is shown by all its tokens, as in "life('a : 'static)". A type predicate is
// taken apart, so that the end of the bounded type and the start of the bounds can be seen.
std::string summary(const WherePredicate& predicate) {
  if (predicate.kind == WherePredicate::Kind::Lifetime) {
    return "life(" + dump(predicate.lifetime.tokens) + ")";
  }
  const TypePredicate& p = predicate.type;
  // A binder shows as the bare word `for`; which lifetimes it names is not part of the summary.
  return summary(p.attrs) + (p.binder.empty() ? "" : "for ") + summary(p.bounded_type) + ":" +
         summary(p.bounds);
}

// Prints the elements with a space between them, whatever the input's separator, and adds a comma
// only for a trailing one. `{ a: T, }` therefore differs from `{ a: T }`, but the commas in
// between are not shown. `each` must return text for one element.
template <class T, class F>
std::string joined(const Punctuated<T>& list, F each) {
  std::string out;
  for (const auto& pair : list.pairs) out += (out.empty() ? "" : " ") + each(pair.value);
  return out + (list.trailing_punct() ? "," : "");
}

// Unit fields give nothing while an empty tuple gives `()`, so `struct S;` reads "struct S ;" and
// `struct S();` reads "struct S ();".
std::string summary(const Fields& fields) {
  if (fields.kind == Fields::Kind::Unit) return "";
  std::string inner = joined(fields.fields, [](const Field& field) {
    // The identifier is absent in a tuple field, and its colon goes with it, so the type follows
    // the visibility directly.
    return summary(field.attrs) + vis(field.vis) +
           (field.ident ? field.ident->to_string() + ":" : "") + summary(field.type);
  });
  return fields.kind == Fields::Kind::Named ? "{" + inner + "}" : "(" + inner + ")";
}

std::string summary(const DeriveInput& item) {
  // Indexed by the item kind's numeric value, with the same dependence on the enumerators' order
  // as the bound names.
  static constexpr const char* kKinds[] = {"struct", "enum", "union"};
  std::string out = summary(item.attrs) + vis(item.vis) + kKinds[static_cast<int>(item.kind)] +
                    " " + item.ident.to_string();
  const Generics& generics = item.generics;
  // An empty parameter list still counts as written, so `struct S<>;` prints `S<>` and `struct S;`
  // prints no brackets.
  if (generics.lt) out += "<" + joined(generics.params, [](auto& p) { return summary(p); }) + ">";
  if (generics.where_clause) {
    // The clause is printed whenever it is present, even when empty: `struct S where {}` gives
    // `where[]`. It always stands before the body, also for a tuple struct, where the source has
    // it after the fields.
    out += " where[" +
           joined(generics.where_clause->predicates, [](auto& p) { return summary(p); }) + "]";
  }
  // This space is added for every kind of item, which is why a unit struct reads "struct S ;".
  out += " ";
  // Only the data member that matches the kind is read.
  switch (item.kind) {
    case DeriveInput::Kind::Struct:
      return out + summary(item.data_struct.fields) + (item.data_struct.semi ? ";" : "");
    case DeriveInput::Kind::Enum:
      return out + "{" +
             joined(item.data_enum.variants,
                    [](const Variant& v) {
                      // A discriminant is dumped as tokens, so a comma inside it shows that the
                      // parser did not end the variant there, as in `F=( 1 , 2 ) . 0`.
                      return summary(v.attrs) + vis(v.vis) + v.ident.to_string() +
                             summary(v.fields) + (v.eq ? "=" + dump(v.discriminant) : "");
                    }) +
             "}";
    case DeriveInput::Kind::Union:
      return out + summary(item.data_union.fields);
  }
  return out;
}

// The first check separates a bad test source from a parser fault: if the helper could not turn
// the text into tokens, its error is reported here. The caller keeps the Source, since that is
// where it looks up the spans to expect.
Result<DeriveInput> parse_text(const Source& source) {
  EXPECT_EQ(source.error, "");
  return parse_derive_input(source.tokens);
}

// ---------------------------------------------------------------------------

TEST(ParseDeriveInput, ReadsEveryShapeOfItem) {
  // `summary` is the complete text the overloads above produce for the item, so a row also fails
  // when something extra was read.
  struct Case {
    const char* source;
    const char* summary;
  };
  // Rows worth knowing before changing the parser: in a tuple struct `pub (crate::A)` is a public
  // field of a parenthesised type, while `pub (crate) u8` is a restriction. `>>` closes two levels
  // of angle brackets. In a discriminant `<` may open generics, as in `3 as Alias<u8, u16>`, whose
  // comma belongs to the type, or be an operator, as in `a<b`, where the comma ends the variant.
  const Case cases[] = {
      // Struct bodies, with the where clause in each of its places.
      {"struct S;", "struct S ;"},
      {"struct S {}", "struct S {}"},
      {"struct S();", "struct S ();"},
      {"pub struct S { a: u8, pub b: Vec<u8>, }", "pub struct S {a:u8 pub b:«Vec < u8 >»,}"},
      {"struct S<T>(T) where T: X;", "struct S<T> where[T:trait] (T);"},
      {"struct S<T> where T: X { t: T }", "struct S<T> where[T:trait] {t:T}"},
      {"struct S where T: X;", "struct S where[T:trait] ;"},
      {"struct S<T> where;", "struct S<T> where[] ;"},
      {"struct S where {}", "struct S where[] {}"},
      {"struct S<T>(T) where;", "struct S<T> where[] (T);"},
      // Visibility: restrictions, and parentheses that are a tuple field's type.
      {"pub(crate) struct S(pub(crate) u8, pub (crate::A), pub(in a::b) u8, pub(self) T, "
       "pub(super) u8, pub () );",
       "pub ( crate ) struct S (pub ( crate ) u8 pub «( crate :: A )» pub ( in a :: b ) u8 "
       "pub ( self ) T pub ( super ) u8 pub «()»);"},
      // Generic parameters of every kind, with attributes, bounds and defaults.
      {"struct S<'a, T: Clone = u8, const N: usize = 3>;",
       "struct S<'a T:trait=u8 const N:usize=3> ;"},
      {"struct S<#[a] 'a: 'b + 'c, 'b:, #[b] T: Bound + 'a + ?Sized = Default, U:, V,>;",
       "struct S<#a 'a:'b + 'c 'b: #b T:trait+life+trait=Default U: V,> ;"},
      {"struct S<const N: usize = -1, const M: u8 = N, const K: u8 = { N + 1 }, "
       "const L: bool = true, const P: u8 = crate::P>;",
       "struct S<const N:usize=- 1 const M:u8=N const K:u8={ N + 1 } const L:bool=true "
       "const P:u8=crate :: P> ;"},
      {"struct S<>;", "struct S<> ;"},
      {"struct S<T = Vec<Vec<u8>>, U = HashMap<K, V>>;",
       "struct S<T=Vec < Vec < u8 >> U=HashMap < K , V >> ;"},
      // Bounds of every kind; only plain trait bounds are constraints.
      {"struct S<T: for<'a> Fn(&'a u8) -> u8 + use<'a, T> + (Clone) + ::std::fmt::Debug "
       "+ ~const Tr + ?Sized + 'static + Iterator<Item = u8> + (?Sized) + 'a +>;",
       "struct S<T:trait+use+trait+trait+raw+trait+life+trait+trait+life+> ;"},
      {"struct S<T: Tr<'a, u8, N = 3, Assoc: Clone + 'a, Gat<'b> = &'b u8>>;",
       "struct S<T:trait> ;"},
      // Where clauses: lifetime and type predicates, empty and `+`-ended bound
      // lists, binders, attributes, qualified and non-identifier bounded types.
      {"struct S<'a, T> where 'a: 'static, T:, T: 'a +, Vec<T>: Debug, for<'b> &'b T: Tr, "
       "#[cfg(x)] T: Clone, <T as Tr>::X: Copy, Self: Sized, ::T: A, T::X: A, {}",
       "struct S<'a T> where[life('a : 'static) T: T:life+ «Vec < T >»:trait for «&'b T»:trait "
       "#cfg( x ) T:trait «< T as Tr >:: X»:trait Self:trait «:: T»:trait «T :: X»:trait,] {}"},
      {"struct S<T> where T: A, U: B, (T, U): C;",
       "struct S<T> where[T:trait U:trait «( T , U )»:trait] ;"},
      // A bounded type may be a trait object with `+`; the `:` ends it.
      {"struct S<T>(T) where dyn std::any::Any + Send: std::any::Any;",
       "struct S<T> where[«dyn std :: any :: Any + Send»:trait] (T);"},
      {"struct S<T>(T) where for<'a> dyn Fn(&'a u8) + Send: Sync;",
       "struct S<T> where[for «dyn Fn ( &'a u8 ) + Send»:trait] (T);"},
      {"struct S<T>(T) where A + Send: B, T: C;",
       "struct S<T> where[«A + Send»:trait T:trait] (T);"},
      // Enums.
      {"enum E {}", "enum E {}"},
      {"enum E { A, B(u8), C { x: u8 }, D = 1, F = (1, 2).0, G = 1 << 2, }",
       "enum E {A B(u8) C{x:u8} D=1 F=( 1 , 2 ) . 0 G=1 << 2,}"},
      {"enum E { A = f::<A, B>(), B = g::<Vec<u8>, fn() -> u8>(), C = { x, y } }",
       "enum E {A=f ::< A , B > () B=g ::< Vec < u8 >, fn () -> u8 > () C={ x , y }}"},
      // Angle brackets in a discriminant: casts, qualified paths, forwarded
      // expressions; and `<` as an operator.
      {"enum E { A = <u8 as Tr<u8, u16>>::X, B = 3 as Alias<u8, u16>, C = \u27E6f::<a, b>()\u27E7, "
       "D = 1 < 2, E = a<b, F = -<T>::X, }",
       "enum E {A=< u8 as Tr < u8 , u16 >>:: X B=3 as Alias < u8 , u16 > "
       "C=\u27E6 f ::< a , b > () \u27E7 D=1 < 2 E=a < b F=-< T >:: X,}"},
      {"pub enum E<T> where T: X { #[doc = \"a\"] pub A(T), B { #[x] pub f: T } }",
       "pub enum E<T> where[T:trait] {#doc=\"a\" pub A(T) B{#x pub f:T}}"},
      // Unions.
      {"union U { a: u8, b: f32 }", "union U {a:u8 b:f32}"},
      {"union U<T> where T: Copy { a: T, }", "union U<T> where[T:trait] {a:T,}"},
      // Attributes of every form, raw identifiers.
      {"#[doc = \"x\"] #[derive(Display)] #[zintel(\"m\")] #[a::b] #[::c = 1 + 2] "
       "#[r#type[x]] #[d{}] struct S;",
       "#doc=\"x\" #derive( Display ) #zintel( \"m\" ) #a :: b #:: c=«1 + 2» #r#type[ x ] "
       "#d{} struct S ;"},
      {"struct r#S<r#T> { r#type: r#T, union: u8 }", "struct r#S<r#T> {r#type:r#T union:u8}"},
      // 2015 code: the keywords of 2018 name items, fields, variants and
      // parameters, and start a trait's path; `async` before a path is
      // still the modifier.
      {"struct dyn { dyn: u8, async: u8, await: u8, try: u8 }",
       "struct dyn {dyn:u8 async:u8 await:u8 try:u8}"},
      {"enum try { dyn, async(u8), await { try: u8 } = 1 }",
       "enum try {dyn async(u8) await{try:u8}=1}"},
      {"struct async<'await, dyn, try: Clone, const await: usize>(dyn, try);",
       "struct async<'await dyn try:trait const await:usize> (dyn try);"},
      {"struct S<T: async, U: try::Tr + dyn, V: async<u8> + Send, W: async Fn(), X: async ?Tr>;",
       "struct S<T:trait U:trait+trait V:trait+trait W:raw X:raw> ;"},
      {"struct S<dyn, await>(dyn) where dyn: Clone, await: async;",
       "struct S<dyn await> where[dyn:trait await:trait] (dyn);"},
  };
  // The trace names the source in every failure of its row, which a long table needs, as the
  // assertion's own line is the same for all of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Source source(c.source);
    Result<DeriveInput> item = parse_text(source);
    if (!item) {
      ADD_FAILURE() << "error: " << item.error().messages()[0].text;
      // There is no item to summarise, so the row ends here. The failure is recorded without being
      // fatal and the later rows still run.
      continue;
    }
    EXPECT_EQ(summary(*item), c.summary);
  }
}

// Each type is parsed where a tuple field and a named field stand: the
// type must end exactly where it ends, so the field after it is found, and
// only single-identifier path types have an identifier.
TEST(ParseDeriveInput, FindsWhereEveryTypeEnds) {
  // `type` is placed into two different items by the loop below, so it must be a complete type on
  // its own and valid as a field's type.
  struct Case {
    const char* type;
    const char* ident;  // "" when the type is not a single-identifier path type
  };
  // What follows the type is the hard part. `dyn A + B` takes the `+`, and `Box<Tr + Send>` allows
  // a sum inside angle brackets, while `&u8 + Send` is refused in RefusesMalformedInput. `dyn`
  // alone, `dyn<u8>` and `dyn::<u8>` are names, but `dyn try::Tr` is a trait object. An invisible
  // group around a single name still yields the identifier.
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
      // A forwarded type is one type where a `+` would otherwise end it.
      {"&\u27E6dyn Tr + Send\u27E7", ""},
      {"*const \u27E6dyn Tr + Send\u27E7", ""},
      {"fn() -> \u27E6dyn Tr + 'static\u27E7", ""},
      {"dyn ::core::any::Any", ""},
      {"&dyn ::core::fmt::Debug", ""},
      // 2015 code, where the keywords of 2018 are identifiers: `dyn` starts
      // a trait object only when a bound follows it.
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
    // For `T` the two items are `struct S(T, u8);` and `struct S { f: T, g: u8 }`. The second
    // field has a known type, so a type that ends too early or too late damages it or changes the
    // field count.
    for (const std::string& item : {"struct S(" + std::string(c.type) + ", u8);",
                                    "struct S { f: " + std::string(c.type) + ", g: u8 }"}) {
      SCOPED_TRACE(item);
      Source source(item);
      Result<DeriveInput> parsed = parse_text(source);
      if (!parsed) {
        ADD_FAILURE() << "error: " << parsed.error().messages()[0].text;
        // Leaves only this spelling; the other one is still tried, which shows whether a failure
        // depends on the kind of field.
        continue;
      }
      const auto& fields = parsed->data_struct.fields.fields;
      // Splitting `HashMap<K, Vec<V>>` at its inner comma would give three fields, swallowing the
      // separator only one. The check is fatal because pairs[0] and pairs[1] are read below.
      ASSERT_EQ(fields.size(), 2u);
      const Type& type = fields.pairs[0].value.type;
      // The expected tokens come from lexing the type alone. Both sides are compared as text,
      // since the spans differ by the type's place in the item.
      EXPECT_EQ(dump(type.tokens), dump(Source(c.type).tokens));
      EXPECT_EQ(type.ident ? type.ident->to_string() : "", c.ident);
      // The neighbour has to survive whole, which rules out tokens of the first type leaking into
      // it.
      EXPECT_EQ(summary(fields.pairs[1].value.type), "u8");
    }
  }
}

// What the compiler hands over for an item written by `macro_rules!`:
// forwarded fragments inside invisible groups.
TEST(ParseDeriveInput, SeesThroughInvisibleGroups) {
  // The marks ⟦ and ⟧ stand for invisible groups. They surround a whole attribute's content, just
  // its value, a visibility, bounds and types, some nested twice, and one in front of `h` is
  // empty, as a forwarded visibility that matched nothing would be.
  Source source(
      "# [ ⟦doc = r\" hello doc\"⟧ ] # [ doc = ⟦\"ee\"⟧ ] # [ ⟦zintel(\"x\")⟧ ] ⟦pub⟧ struct Foo "
      "< 'x , U : ⟦std::fmt::Debug⟧ > where ⟦Vec<u8>⟧ : Clone , ⟦T⟧ : ⟦⟦Clone⟧⟧ "
      "{ f : ⟦Vec<u8>⟧ , ⟦pub(crate)⟧ g : ⟦⟦T⟧⟧ , ⟦⟧ h : &⟦T⟧ }");
  Result<DeriveInput> item = parse_text(source);
  // error() is read only when the assertion fails, that is, when there is an error to read.
  ASSERT_TRUE(item) << item.error().messages()[0].text;

  ASSERT_EQ(item->attrs.size(), 3u);
  // The entire `doc = ...` sits in one group here; path, form and value have to be found inside
  // it.
  const Attribute& doc = item->attrs[0];
  EXPECT_TRUE(doc.path_is("doc"));
  EXPECT_EQ(doc.form, Attribute::Form::NameValue);
  ASSERT_TRUE(doc.value_literal);
  EXPECT_EQ(doc.value_literal->text, "r\" hello doc\"");
  // The span is the literal's own and not the surrounding group's, so an error about the text can
  // point at the text.
  EXPECT_EQ(doc.value_literal->span, source.span("r\" hello doc\""));
  // Reading through a group does not remove it: the stored brackets still contain it, and whoever
  // emits them again gives back what came in.
  EXPECT_EQ(dump({doc.brackets}), "[ ⟦ doc = r\" hello doc\" ⟧ ]");

  // Only the value is grouped in this one. The literal is unwrapped for readers, while `value`
  // keeps the group as received.
  const Attribute& value = item->attrs[1];
  ASSERT_TRUE(value.value_literal);
  EXPECT_EQ(value.value_literal->text, "\"ee\"");
  EXPECT_EQ(dump(value.value), "⟦ \"ee\" ⟧");

  const Attribute& list = item->attrs[2];
  EXPECT_TRUE(list.path_is("zintel"));
  EXPECT_EQ(list.form, Attribute::Form::List);
  // The first `(` of the source is the one after `zintel`, as the two doc attributes have none.
  EXPECT_EQ(list.list->span, source.span("("));

  EXPECT_EQ(dump(item->vis), "⟦ pub ⟧");
  // Occurrences count from 0, so this is the fourth opening mark, after those of the three
  // attributes. The visibility is kept as the group itself, not as the `pub` inside it.
  EXPECT_EQ(item->vis[0].span(), source.span("⟦", 3));

  // Grouped types differ by content: ⟦Vec<u8>⟧ stays between the marks of a non-identifier type,
  // while ⟦T⟧ and ⟦⟦T⟧⟧ both read as T. The empty group before `h` leaves no visibility.
  EXPECT_EQ(summary(*item),
            "#doc=r\" hello doc\" #doc=\"ee\" #zintel( \"x\" ) ⟦ pub ⟧ struct Foo<'x U:trait> "
            "where[«⟦ Vec < u8 > ⟧»:trait T:trait] "
            "{f:«⟦ Vec < u8 > ⟧» ⟦ pub ( crate ) ⟧ g:T h:«& ⟦ T ⟧»}");
  // A bound or a type that is an invisible group is kept as that one group.
  const TypeParam& u = item->generics.params.pairs[1].value.type;
  EXPECT_EQ(dump(u.bounds.pairs[0].value.tokens), "⟦ std :: fmt :: Debug ⟧");
  // One tree, not the five-odd tokens of the path inside it: the bound is stored as the group.
  EXPECT_EQ(u.bounds.pairs[0].value.tokens.size(), 1u);
  const Field& g = item->data_struct.fields.fields.pairs[1].value;
  // Two nested groups still count as one tree at the top, even though the identifier was found
  // through both.
  EXPECT_EQ(g.type.tokens.size(), 1u);
  // `T` number 0 is in the where clause, number 1 is this field's. Taking the identifier from the
  // innermost group gives it the span of the name itself.
  EXPECT_EQ(g.type.ident->span, source.span("T", 1));
}

// The parsed item must carry the tokens it was given, spans and origins included, and not
// equal-looking new ones; otherwise errors and generated code would point to the wrong place.
TEST(ParseDeriveInput, KeepsTheInputsOwnTokens) {
  Source source("#[doc = \"x\"] pub struct S<'a, T: Clone> where T: Copy { a: &'a T }");
  Result<DeriveInput> item = parse_text(source);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->ident.span, source.span("S"));
  // Origin and span index are separate numbers that have to agree here, as each token of this
  // source has a span of its own.
  EXPECT_EQ(item->ident.origin, source.span("S").input_index());
  EXPECT_EQ(item->attrs[0].pound.span, source.span("#"));
  EXPECT_EQ(item->attrs[0].value_literal->origin, source.span("\"x\"").input_index());
  EXPECT_EQ(item->generics.lt->span, source.span("<"));
  EXPECT_EQ(item->generics.gt->span, source.span(">"));
  // A list keeps its separators next to its elements: pairs[0] holds `'a` together with the comma
  // after it.
  EXPECT_EQ(item->generics.params.pairs[0].punct->span, source.span(","));
  const WhereClause& where = *item->generics.where_clause;
  EXPECT_EQ(where.where_token.span, source.span("where"));
  // Three single colons occur: after `T` in the parameters, in the where clause and after the
  // field name. Number 1 is the one in the where clause.
  EXPECT_EQ(where.predicates.pairs[0].value.type.colon.span, source.span(":", 1));
  const Field& a = item->data_struct.fields.fields.pairs[0].value;
  EXPECT_EQ(a.ident->span, source.span("a", 1));  // after the lifetime's `a`
  EXPECT_EQ(a.type.tokens.front().span(), source.span("&"));
  // The fields keep the group that held them, so its opening brace can be located later.
  EXPECT_EQ(item->data_struct.fields.group->span, source.span("{"));
}

// Pins both the wording and the token blamed. Changing the order in which the parser tries its
// alternatives can move either one, even when the same inputs are refused.
TEST(ParseDeriveInput, RefusesMalformedInput) {
  struct Case {
    const char* source;
    const char* message;
    // Written as the token's text and looked up in the source, which spares each row a line and
    // column.
    const char* at;  // the token the error points at; "" for the call site
    // Counts from 0, so `struct struct;` with 1 blames the second keyword.
    int nth;         // which of the tokens written so
  };
  // Three cases explain most rows. A wrong token is blamed itself. Input that runs out inside a
  // group blames the group's opening delimiter, so `struct S { a: }` points at `{`. Input that
  // runs out at the top level has nothing to point at and uses the call site. Both kinds of
  // running out add "unexpected end of input" to the message.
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
      {"struct S { a u8 }", "expected `:`", "u8", 0},
      {"struct S { a: u8 b: u8 }", "expected `,`", "b", 0},
      {"struct S { a: }", "unexpected end of input, expected type", "{", 0},
      {"struct S { 1: u8 }", "expected identifier", "1", 0},
      {"struct S(u8 u8);", "expected `,`", "u8", 1},
      {"struct S(u8,,);", "expected type", ",", 1},
      {"struct S(u8)", "unexpected end of input, expected `;`", "", 0},
      {"struct S(u8) {}", "expected `;`", "{", 0},
      {"struct S<T;", "expected `,` or `>`", ";", 0},
      {"struct S<T: Clone", "unexpected end of input, expected `,` or `>`", "", 0},
      {"struct S<1>;", "expected identifier", "1", 0},
      {"struct S<const N>;", "expected `:`", ">", 0},
      {"struct S<T = >;", "expected type", ">", 0},
      {"struct S<'a: 'b + T>;", "expected `,` or `>`", "T", 0},
      {"struct S where T {}", "expected `:`", "{", 0},
      {"struct S where T: A B {}", "expected `{` or `;`", "B", 0},
      {"struct S where 'a {}", "expected `:`", "{", 0},
      {"enum E;", "expected `{`", ";", 0},
      {"enum E { A B }", "expected `,`", "B", 0},
      {"enum E { A = }", "unexpected end of input, expected expression", "{", 0},
      {"enum E { A = , B }", "expected expression", ",", 0},
      {"enum E { 1 }", "expected identifier", "1", 0},
      {"union U(u8);", "expected `{`", "(", 0},
      {"struct S(&u8 + Send);", "expected `,`", "+", 0},
      {"struct S(*u8);", "expected `const` or `mut`", "u8", 0},
      {"struct S(Vec<u8);", "unexpected end of input, expected `,` or `>`", "(", 0},
      {"struct S(m!);", "unexpected end of input, expected delimiter", "(", 0},
      {"struct S([u8; ]);", "unexpected end of input, expected expression", "[", 0},
      {"struct S([u8 u8]);", "unexpected token", "u8", 1},
      {"struct S(<T as Tr>);", "unexpected end of input, expected `::`", "(", 0},
      {"struct S(impl);", "unexpected end of input, expected trait bound", "(", 0},
      {"struct S { match: u8 }", "expected identifier", "match", 0},
      {"struct S(match::T);", "expected type", "match", 0},
      {"enum E { yield }", "expected identifier", "yield", 0},
      {"struct S<T: move>;", "expected `,` or `>`", "move", 0},
      {"struct S(fn);", "unexpected end of input, expected `(`", "(", 0},
      {"struct S(fn(u8 u8));", "expected `,`", "u8", 1},
      {"struct S(T::);", "unexpected end of input, expected identifier", "(", 0},
      {"struct S(where);", "expected type", "where", 0},
      {"struct S(1);", "expected type", "1", 0},
      {"struct S<T: ~Tr>;", "expected `const`", "Tr", 0},
      {"struct S<T: use<1>>;", "expected lifetime or identifier", "1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Source source(c.source);
    Result<DeriveInput> item = parse_text(source);
    if (item) {
      // The summary shows how the malformed text was understood, usually enough to see which check
      // let it pass.
      ADD_FAILURE() << "parsed as: " << summary(*item);
      continue;
    }
    const auto& messages = item.error().messages();
    // One message means the parser stops at its first error and does not combine follow-ups. The
    // check is fatal since messages[0] is read next.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.message);
    // An empty `at` is recognised by its first character, the terminating NUL. For `struct
    // S(u8,,);` the lookup is the comma with number 1, the second one.
    Span at = *c.at ? source.span(c.at, c.nth) : Span::call_site();
    EXPECT_EQ(messages[0].start, at);
    // Start and end are the same token: these errors cover a single token and not a range.
    EXPECT_EQ(messages[0].end, at);
  }
}

// ---------------------------------------------------------------------------
// Attributes

const Attribute& first_attribute(Result<DeriveInput>& item) {
  // Not fatal, as an ASSERT does not compile in a function that returns a value; the callers
  // therefore assert the item themselves before they come here. The returned reference points into
  // `item`, which must outlive it, and the non-const parameter keeps a temporary from being
  // passed.
  EXPECT_TRUE(item);
  EXPECT_FALSE(item->attrs.empty());
  return item->attrs.front();
}

// A match needs exactly one segment, no leading `::`, no generic arguments and the same spelling.
// What follows the path does not matter, so a caller that cares about the form has to check it
// separately.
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
    Source source(c.source);
    Result<DeriveInput> item = parse_text(source);
    // Every row here is valid input, also those whose path must not match, so a parse error is a
    // failure and not a way of saying no.
    ASSERT_TRUE(item) << item.error().messages()[0].text;
    EXPECT_EQ(first_attribute(item).path_is("zintel"), c.is_zintel);
  }
}

// A value counts as a literal only when it is a single literal token, whether or not invisible
// groups surround it.
TEST(Attribute, ReadsTheFormAndTheLiteralValue) {
  struct Case {
    const char* source;
    Attribute::Form form;
    const char* literal;  // the name-value literal; "" when there is none
  };
  // `-1` is a punct and a literal, `"a" "b"` is two literals and `m!()` is a macro call, so none
  // of them has a literal value. They are still accepted as name-value attributes, as the item
  // parser leaves it to later code to judge the value.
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
    Source source(c.source);
    Result<DeriveInput> item = parse_text(source);
    ASSERT_TRUE(item) << item.error().messages()[0].text;
    const Attribute& attr = first_attribute(item);
    EXPECT_EQ(attr.form, c.form);
    // An absent literal is turned into an empty text to compare with the row's "". The two cannot
    // be confused, since a literal's text includes its quotes or digits.
    EXPECT_EQ(attr.value_literal ? attr.value_literal->text : "", c.literal);
  }
}

// parse_string_argument works on an attribute that is already parsed: it needs the List form, with
// any delimiter, holding one string literal and nothing after it.
TEST(Attribute, ParsesTheStringArgument) {
  struct Case {
    const char* source;
    // Decides which half of the loop applies: non-empty means success and the error columns are
    // unused, empty means the row must fail.
    const char* literal;  // the literal on success, else ""
    const char* message;  // the error on failure
    const char* at;       // where the error points
    int nth;
  };
  // Where the error points depends on how far the argument got. With no list at all it is the
  // attribute's `[`; an empty list blames its own delimiter; a wrong token is blamed itself, and
  // so is the first token after a good literal, a trailing comma included. The hint in the message
  // repeats the path as written, so `#[::a::zintel]` is told `#[::a::zintel(...)]`.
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
      {"#[zintel = \"x\"]", "", "expected parentheses: #[zintel(...)]", "[", 0},
      {"#[r#zintel = \"x\"]", "", "expected parentheses: #[r#zintel(...)]", "[", 0},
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
    // The parser accepts only whole items, so a minimal struct is added. It goes after the
    // attribute, which leaves the occurrence numbers in the rows unaffected.
    Source source(std::string(c.source) + " struct S;");
    Result<DeriveInput> item = parse_text(source);
    // The item has to parse even in the rows that must fail: a bad argument is an error of the
    // argument parser alone.
    ASSERT_TRUE(item) << item.error().messages()[0].text;
    Result<Literal> literal = parse_string_argument(first_attribute(item));
    if (*c.literal) {
      ASSERT_TRUE(literal) << literal.error().messages()[0].text;
      EXPECT_EQ(literal->text, c.literal);
      // The literal is the input's own token.
      EXPECT_EQ(literal->span, source.span(c.literal));
      // Also for a literal inside an invisible group: the origin is that of the inner token, so
      // the result can be traced back to the input.
      EXPECT_EQ(literal->origin, source.span(c.literal).input_index());
      continue;
    }
    // literal->text is evaluated only when the assertion fails, which is exactly when there is a
    // literal to show.
    ASSERT_FALSE(literal) << "parsed as " << literal->text;
    const auto& messages = literal.error().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.message);
    // For `#[zintel(("x"))]` the occurrence is 1: the first `(` opens the list, the second is the
    // token found in place of a literal.
    EXPECT_EQ(messages[0].start, source.span(c.at, c.nth));
    EXPECT_EQ(messages[0].end, source.span(c.at, c.nth));
  }
}

}  // namespace
}  // namespace zintel::syntax
