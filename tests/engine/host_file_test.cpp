// What whole-file expansion builds on: finding the items that derive
// Display in a source file, and the spacing of generated tokens on a line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "host/derive_sites.h"
#include "host/expand_file.h"
#include "host/lexer.h"
#include "host/pretty.h"

namespace zintel::host {
namespace {

// Reports a lex failure without stopping the test and returns an empty stream. The caller's own
// comparison then runs on that empty stream, and the remaining rows of its table are still
// checked.
TokenStream lex_ok(const std::string& source) {
  LexResult result = lex(source);
  if (const LexError* error = std::get_if<LexError>(&result)) {
    ADD_FAILURE() << "does not lex: " << source << "\n  " << error->message;
    return {};
  }
  // The explicit move is needed because `tokens` is a member of a local and not the local itself,
  // so a plain return would copy the stream.
  return std::move(std::get<Lexed>(result).tokens);
}

// The names of the items found, `!` for a derive on something else, joined
// by spaces; then `|` and the first item's tokens on one line.
std::string sites(const std::string& source) {
  // `names` collects one entry per site, while `first` is filled at most once. A wrong end in a
  // later item therefore goes unnoticed here, so a row that checks where an item ends must put
  // that item first.
  std::string names, first;
  for (const DeriveSite& site : find_derive_sites(lex_ok(source))) {
    if (!names.empty()) names += ' ';
    // An empty `item` is how a derive on something other than a struct, enum or union is told
    // apart. A derived function holding a derived `struct A` gives `! A`, and `first` skips the
    // `!` site.
    names += site.item.empty() ? "!" : site.name;
    if (first.empty() && !site.item.empty()) first = format_inline(site.item);
  }
  // The separator is added even when nothing was found, so a source without sites gives exactly `
  // | `.
  return names + " | " + first;
}

// One row shape for three tests, each reading `expected` in its own way: as the result of
// `sites()`, as a line from `format_inline`, or as an `expanded()` template with `@` and `$` still
// to be filled in.
struct Case {
  const char* source;
  const char* expected;
  const char* why;
};

// Several sources go on after the derived item, so an end found too late shows up as extra tokens.
// If the parentheses of `Fn(u8)` were taken for a tuple body, for example, the item would run past
// its braces to the `;` of `const X`.
TEST(DeriveSites, WhichItemsAndWhereTheyEnd) {
  const Case cases[] = {
      {"#[derive(Display)] struct A; struct B;", "A | #[derive(Display)] struct A;",
       "a unit struct ends at its `;`"},
      {"#[derive(Debug, zintel::Display, Clone)] pub(crate) struct A(u8) where u8: Copy; fn f() {}",
       "A | #[derive(Debug, zintel::Display, Clone)] pub(crate) struct A(u8) where u8: Copy;",
       "a tuple struct's where clause is part of it"},
      {"#[derive(Display)] struct A<F> where F: Fn(u8) -> u8 { f: F } const X: u8 = 1;",
       "A | #[derive(Display)] struct A<F> where F: Fn(u8) -> u8 { f: F }",
       "parentheses in a named struct's where clause do not make it a tuple struct"},
      {"#[derive(Display)] enum E<T: Into<Vec<u8>>, const N: usize = { 1 }> { A } struct B;",
       "E | #[derive(Display)] enum E<T: Into<Vec<u8>>, const N: usize = { 1 }> { A }",
       "braces inside the generics are not the body"},
      {"/// doc\n#[derive(::zintel::Display)] union U { x: u8 }",
       "U | #[doc = \" doc\"] #[derive(::zintel::Display)] union U { x: u8 }",
       "doc comments before the derive belong to the item"},
      {"#[derive(other::Display)] struct A; #[derive(Debug)] struct B; #[derive(::Display)] struct "
       "C;",
       " | ", "other paths, other derives, and `::Display` (a crate) are not ours"},
      {"#[cfg_attr(x, derive(Display))] struct A;", " | ", "derives in cfg_attr are not seen"},
      {"mod m { fn f() { if x { #[derive(Display)] struct A; } } }",
       "A | #[derive(Display)] struct A;", "items in modules, functions and blocks within"},
      {"macro_rules! m { () => { #[derive(Display)] struct A; } } m! { #[derive(Display)] struct "
       "B; } m!(#[derive(Display)] struct C;);",
       " | ", "macro definitions and macro arguments are not searched"},
      {"#[derive(Display)] fn f() { #[derive(Display)] struct A; }",
       "! A | #[derive(Display)] struct A;",
       "a derive on a function is reported, and its body still searched"},
      {"#[derive(Display)] struct A { b: B }", "A | #[derive(Display)] struct A { b: B }",
       "the fields of a derived item are not searched again"},
      {"#[derive(Display)] struct r#type;", "type | #[derive(Display)] struct r#type;",
       "a raw name is found without its `r#`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sites(c.source), c.expected) << c.why << "\n  source: " << c.source;
  }
}

// The second derive stands behind a doc attribute, so removal has to go on past attributes that it
// keeps. The `#[derive]` on the field stays, because only the attributes in front of the item are
// touched.
TEST(DeriveSites, DeriveAttributesAreRemovedFromTheFront) {
  const TokenStream item = lex_ok(
      "#[derive(Debug)] /// doc\n#[derive(Display)] #[repr(C)] struct S { #[derive] a: u8 }");
  EXPECT_EQ(format_inline(strip_derive_attributes(item)),
            "#[doc = \" doc\"] #[repr(C)] struct S { #[derive] a: u8 }");
}

// In each row the expected text equals the source, so this is a round trip: lexing and then
// printing must give back the same spacing. A new row has to be written in the printer's own
// style.
TEST(Pretty, SpacingOnOneLine) {
  const Case cases[] = {
      {"impl<T> ::core::fmt::Display for S<T>", "impl<T> ::core::fmt::Display for S<T>",
       "a space after impl generics and before an absolute path after a keyword"},
      {"Vec<T>::new() -> ::core::fmt::Result", "Vec<T>::new() -> ::core::fmt::Result",
       "none between a type's generics and `::`"},
      {"for<'a> F: Fn(&'a u8) -> u8", "for<'a> F: Fn(&'a u8) -> u8", "higher-ranked bounds"},
      {"<T as Iterator>::Item: Debug", "<T as Iterator>::Item: Debug", "a qualified path"},
      {"T: ?Sized + 'a + Into<Vec<Vec<u8>>>", "T: ?Sized + 'a + Into<Vec<Vec<u8>>>",
       "bounds, and closing angles one after another"},
      {"[T; N]: Copy, *const T: Send, &'a mut [u8]: Sized",
       "[T; N]: Copy, *const T: Send, &'a mut [u8]: Sized", "arrays, pointers and references"},
      {"fn fmt(&self, formatter: &mut ::core::fmt::Formatter)",
       "fn fmt(&self, formatter: &mut ::core::fmt::Formatter)", "the method's signature"},
      {"write!(formatter, \"{}\", _0)?; Self::A { a, .. } => {}",
       "write!(formatter, \"{}\", _0)?; Self::A { a, .. } => {}", "macro calls and patterns"},
      {"::core::compile_error! { \"no\" } #[allow(x)] const _: () = {};",
       "::core::compile_error! { \"no\" } #[allow(x)] const _: () = {};",
       "a brace macro and an empty block"},
      {"T: Tr<Item = u8, { N + 1 }>", "T: Tr<Item = u8, { N + 1 }>",
       "associated types and const arguments"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_inline(lex_ok(c.source)), c.expected) << c.why;
  }
}

// The printed file, after the status and what went to standard error.
std::string expanded(const std::string& source) {
  // Unlike `lex_ok`, this throws `std::bad_variant_access` when the source does not lex. A clean
  // run with nothing on standard error starts with `0 |`.
  std::ostringstream out, err;
  const int status =
      expand_file(source, std::get<Lexed>(lex(source)), "f.rs", std::nullopt, out, err);
  return std::to_string(status) + " " + err.str() + "|" + out.str();
}

// In the rows `@` stands for a line break and `$` for the generated code. An `@` before `$` that
// the source lacks is a break the expansion must add, as after `struct A;` when a doc comment
// follows on the line.
TEST(ExpandFile, WhereTheCodeGoes) {
  const std::string code =
      "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]@"
      "const _: () = {};@";
  // Replaces each `@` with the given line break and copies the rest, so `a@b` becomes `a\r\nb` for
  // CR LF. Source text in these rows therefore cannot contain an `@` of its own.
  auto lines = [](std::string text, const char* line_break) {
    std::string out;
    for (char c : text) out += c == '@' ? std::string(line_break) : std::string(1, c);
    return out;
  };
  const Case cases[] = {
      {"#[derive(Display)] struct A; // note@struct B;",
       "0 |#[derive(Display)] struct A; // note@$struct B;", "after a line comment"},
      {"#[derive(Display)] struct A; //// note@struct B;",
       "0 |#[derive(Display)] struct A; //// note@$struct B;", "four slashes are a plain comment"},
      {"#[derive(Display)] struct A; /// b@struct B;",
       "0 |#[derive(Display)] struct A;@$/// b@struct B;",
       "before a doc comment, which belongs to the next item"},
      {"#[derive(Display)] struct A; //! m@", "0 |#[derive(Display)] struct A;@$//! m@",
       "before an inner doc comment"},
      {"#[derive(Display)] struct A;   struct B;@", "0 |#[derive(Display)] struct A;@$struct B;@",
       "before more code on the line, which then starts a line of its own"},
      {"#[derive(Display)] struct A;", "0 |#[derive(Display)] struct A;@$",
       "at the end of a file without a final line break"},
  };
  for (const Case& c : cases) {
    std::string expected = lines(c.expected, "\n");
    // Each row needs exactly one `$`: without one, `find` returns `npos` and `replace` throws, and
    // a second one would stay in the expected text.
    expected.replace(expected.find('$'), 1, lines(code, "\n"));
    EXPECT_EQ(expanded(lines(c.source, "\n")), expected) << c.why;
  }
  // Written out in full because both generated lines carry the item's four spaces of indentation,
  // which the shared `code` text does not have.
  EXPECT_EQ(expanded("mod m {\n    #[derive(Display)] struct A; /// b\n    struct B;\n}\n"),
            "0 |mod m {\n    #[derive(Display)] struct A;\n"
            "    #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]\n"
            "    const _: () = {};\n"
            "    /// b\n    struct B;\n}\n")
      << "what followed the item on its line goes on at the item's indentation";
  // The item's line already ends in a break, so the code follows it with no extra one. Source,
  // code and expected text all use CR LF, so a single bare `\n` in the output fails the
  // comparison.
  std::string crlf = lines("0 |#[derive(Display)]@struct A;@$fn f() {}@", "\r\n");
  crlf.replace(crlf.find('$'), 1, lines(code, "\r\n"));
  EXPECT_EQ(expanded(lines("#[derive(Display)]@struct A;@fn f() {}@", "\r\n")), crlf)
      << "a file with CR LF line breaks gets them in the code too";
}

}  // namespace
}  // namespace zintel::host
