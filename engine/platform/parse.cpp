// Recursive-descent parser of derive input.
//
// Every production is a function that takes a cursor, fills its node and
// returns the cursor past what it read, or a failed cursor whose error waits
// in the token buffer. Nodes keep copies of the trees they were read from
// (Cursor::until), so nothing is rebuilt.
// The type grammar is parsed for real, not skimmed: angle brackets are not
// groups, and only the grammar knows where `Vec<Option<T>>` or
// `fn(u8) -> u8` ends.
#include "platform/parse.h"

#include <string>
#include <string_view>

#include "platform/compiler.h"
#include "platform/cursor.h"

namespace zintel::syntax {
namespace {

// Runs a production; on success moves `cursor` past it, on failure returns
// the failed cursor from the enclosing function (see TokenBuffer::fail).
#define ZINTEL_PARSE(cursor, production)                \
  do {                                                  \
    Cursor zintel_parsed_ = (production);               \
    if (zintel_parsed_.failed()) return zintel_parsed_; \
    (cursor) = zintel_parsed_;                          \
  } while (false)

// One level of the grammar's recursion (see TokenBuffer::enter_level). Every
// cycle among the rules passes through one that opens a level: types,
// generic arguments, generic parameters and bounds.
class Level {
 public:
  explicit Level(Cursor c) : buffer_(c.buffer()), entered_(buffer_.enter_level()) {}
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  ~Level() {
    if (entered_) buffer_.leave_level();
  }
  bool entered() const { return entered_; }

 private:
  const TokenBuffer& buffer_;
  bool entered_;
};

// Errors are built out of line (ZINTEL_COLD), so that the frames of the
// rules through which the parser recurses stay small: the depth it takes on
// the compiler's stack is the stack divided by those frames.

// Fails the parse with `text` at the next token.
ZINTEL_COLD Cursor fail_at(Cursor c, const char* text) {
  return c.buffer().fail(Error::at(c.span(), text));
}

ZINTEL_COLD Cursor too_deep(Cursor c) { return fail_at(c, "nested too deeply"); }

#define ZINTEL_LEVEL(cursor)   \
  Level zintel_level_(cursor); \
  if (!zintel_level_.entered()) return too_deep(cursor)

// ---------------------------------------------------------------------------
// Looking at tokens

bool is_punct(Cursor c, char ch) {
  const TokenTree* tree = c.token();
  return tree != nullptr && tree->is_punct(ch);
}

// A punct that is joint with a following `second`: the start of `::`, `->`.
bool is_joint_pair(Cursor c, char first, char second) {
  const TokenTree* tree = c.token();
  if (tree == nullptr || !tree->is_punct(first) || tree->punct()->spacing != Spacing::Joint) {
    return false;
  }
  return is_punct(c.next(), second);
}

bool is_path_sep(Cursor c) { return is_joint_pair(c, ':', ':'); }
bool is_arrow(Cursor c) { return is_joint_pair(c, '-', '>'); }
// A `:` on its own, not the start of `::`.
bool is_colon(Cursor c) { return is_punct(c, ':') && !is_path_sep(c); }

bool is_keyword(Cursor c, std::string_view word) {
  const TokenTree* tree = c.token();
  return tree != nullptr && tree->is_ident(word);
}

bool is_group(Cursor c, Delimiter delimiter) {
  const TokenTree* tree = c.token();
  return tree != nullptr && tree->is_group(delimiter);
}

bool is_lifetime(Cursor c) {
  return is_punct(c, '\'') && c.next().token() && c.next().token()->ident();
}

// Reserved words of the language, which cannot name an item, a field or a
// parameter, nor start a path (except the path keywords below). The keywords
// of the 2018 edition are not among them: rustc has parsed the item before
// the derive sees it, and refuses them bare in those places from 2018 on, so
// one that is there comes from 2015 code, where it is an identifier.
bool is_reserved(const Ident& ident) {
  return !ident.raw && (ident.text == "_" ||
                        (zintel::is_keyword(ident.text) && !zintel::is_2018_keyword(ident.text)));
}

// Keywords that may start or continue a path: `self::x`, `Self::Item`.
bool is_path_keyword(const Ident& ident) {
  return !ident.raw && zintel::is_path_keyword(ident.text);
}

// An identifier that can be a segment of a type or expression path.
bool is_path_ident(Cursor c) {
  const TokenTree* tree = c.token();
  return tree != nullptr && tree->ident() &&
         (!is_reserved(*tree->ident()) || is_path_keyword(*tree->ident()));
}

// "expected X" at the offending token, or "unexpected end of input,
// expected X" at the end of the enclosing group.
ZINTEL_COLD Cursor expected(Cursor c, std::string_view what) {
  std::string text = c.eof() ? "unexpected end of input, expected " : "expected ";
  text += what;
  return c.buffer().fail(Error::at(c.span(), std::move(text)));
}

// "expected `ch`", or "expected `first``second`" for a two-character operator.
ZINTEL_COLD Cursor expected_punct(Cursor c, char first, char second = '\0') {
  char what[] = {'`', first, second, '`'};
  if (second != '\0') return expected(c, std::string_view(what, 4));
  what[2] = '`';
  return expected(c, std::string_view(what, 3));
}

ZINTEL_COLD Cursor unexpected(Cursor c) { return fail_at(c, "unexpected token"); }

Cursor expect_punct(Cursor c, char ch, Punct* out = nullptr) {
  if (!is_punct(c, ch)) return expected_punct(c, ch);
  if (out != nullptr) *out = *c.token()->punct();
  return c.next();
}

// Steps over `::`, `->` or another two-character operator.
Cursor expect_pair(Cursor c, char first, char second) {
  if (!is_joint_pair(c, first, second)) return expected_punct(c, first, second);
  return c.next().next();
}

Cursor expect_end(Cursor c) {
  if (!c.eof()) return unexpected(c);
  return c;
}

// ---------------------------------------------------------------------------
// Identifiers and lifetimes

// name := identifier that is not a reserved word (raw identifiers allowed)
Cursor parse_name(Cursor c, Ident& out) {
  const TokenTree* tree = c.token();
  if (tree == nullptr || !tree->ident() || is_reserved(*tree->ident())) {
    return expected(c, "identifier");
  }
  out = *tree->ident();
  return c.next();
}

// lifetime := "'" identifier
Cursor parse_lifetime(Cursor c) {
  if (!is_lifetime(c)) return expected(c, "lifetime");
  return c.next().next();
}

// lifetime_bounds := (lifetime ("+" lifetime)* "+"?)?
Cursor parse_lifetime_bounds(Cursor c) {
  while (is_lifetime(c)) {
    c = c.next().next();
    if (!is_punct(c, '+')) break;
    c = c.next();
  }
  return c;
}

// ---------------------------------------------------------------------------
// Paths

enum class PathStyle {
  Type,  // `Vec<T>`, `Fn(A) -> B`, `Iterator::<Item = u8>`
  Expr,  // `a::b::<T>`: arguments only after `::`
  Mod,   // attribute paths: any identifier, `<…>` arguments, no parentheses
};

Cursor parse_type(Cursor c, bool allow_plus, std::optional<Ident>* ident = nullptr);
Cursor parse_keyword_type(Cursor c, bool allow_plus);
Cursor parse_bounds(Cursor c, Bounds& out);
Cursor parse_angle_params(Cursor c, std::optional<Punct>* lt, Punctuated<GenericParam>& params,
                          std::optional<Punct>* gt);

// const_arg := "{" … "}" | literal | "-" literal | "true" | "false"
bool starts_const_arg(Cursor c) {
  const TokenTree* tree = c.token();
  if (tree == nullptr) return false;
  if (tree->literal() || tree->is_group(Delimiter::Brace)) return true;
  if (tree->is_ident("true") || tree->is_ident("false")) return true;
  return tree->is_punct('-') && c.next().token() && c.next().token()->literal();
}

Cursor parse_const_arg(Cursor c) {
  if (is_punct(c, '-')) c = c.next();
  return c.next();
}

// Bounds that are read only to be stepped over.
ZINTEL_NOINLINE Cursor skip_bounds(Cursor c) {
  Bounds bounds;
  return parse_bounds(c, bounds);
}

// generic_arg := lifetime | const_arg | type (("=" (const_arg | type)) | (":" bounds))?
Cursor parse_generic_arg(Cursor c) {
  if (is_lifetime(c)) return c.next().next();
  if (starts_const_arg(c)) return parse_const_arg(c);
  // An associated item binding (`Item = u8`, `Item<'a>: Clone`) starts like
  // a type; what follows tells them apart.
  ZINTEL_PARSE(c, parse_type(c, true));
  if (is_punct(c, '=')) {
    c = c.next();
    if (starts_const_arg(c)) return parse_const_arg(c);
    return parse_type(c, true);
  }
  if (is_colon(c)) return skip_bounds(c.next());
  return c;
}

// generic_args := "<" (generic_arg ("," generic_arg)* ","?)? ">"
Cursor parse_generic_args(Cursor c) {
  ZINTEL_LEVEL(c);
  ZINTEL_PARSE(c, expect_punct(c, '<'));
  while (!is_punct(c, '>')) {
    if (c.eof()) return expected(c, "`>`");
    ZINTEL_PARSE(c, parse_generic_arg(c));
    if (is_punct(c, ',')) {
      c = c.next();
    } else if (!is_punct(c, '>')) {
      return expected(c, "`,` or `>`");
    }
  }
  return c.next();
}

// fn_sugar := "(" (type ("," type)* ","?)? ")" ("->" type_no_plus)?
Cursor parse_fn_sugar(Cursor c) {
  Cursor inner = c.enter();
  while (!inner.eof()) {
    ZINTEL_PARSE(inner, parse_type(inner, true));
    if (inner.eof()) break;
    ZINTEL_PARSE(inner, expect_punct(inner, ','));
  }
  c = c.next();
  if (is_arrow(c)) ZINTEL_PARSE(c, parse_type(c.next().next(), false));
  return c;
}

// segment := identifier ("::"? generic_args | fn_sugar)?
Cursor parse_path_segment(Cursor c, PathStyle style, PathSegment& out) {
  const TokenTree* tree = c.token();
  bool ok = style == PathStyle::Mod ? tree && tree->ident() : is_path_ident(c);
  if (!ok) return expected(c, "identifier");
  out.ident = *tree->ident();
  c = c.next();
  Cursor args = c;
  if (is_path_sep(c) && is_punct(c.next().next(), '<')) {
    ZINTEL_PARSE(c, parse_generic_args(c.next().next()));
  } else if (style != PathStyle::Expr && is_punct(c, '<')) {
    ZINTEL_PARSE(c, parse_generic_args(c));
  } else if (style == PathStyle::Type && is_group(c, Delimiter::Parenthesis)) {
    ZINTEL_PARSE(c, parse_fn_sugar(c));
  }
  out.arguments = args.until(c);
  return c;
}

ZINTEL_NOINLINE PathSep path_sep_at(Cursor c) {
  return PathSep{*c.token()->punct(), *c.next().token()->punct()};
}

// path_rest := segment ("::" segment)*
Cursor parse_path_segments(Cursor c, PathStyle style, Path& out) {
  while (true) {
    ZINTEL_PARSE(c, parse_path_segment(c, style, out.segments.emplace_value()));
    if (!is_path_sep(c)) return c;
    out.segments.push_punct(path_sep_at(c));
    c = c.next().next();
  }
}

// path := "::"? segment ("::" segment)*
Cursor parse_path(Cursor c, PathStyle style, Path& out) {
  if (is_path_sep(c)) {
    out.leading = path_sep_at(c);
    c = c.next().next();
  }
  return parse_path_segments(c, style, out);
}

// ---------------------------------------------------------------------------
// Bounds

// binder := "for" "<" (generic_param ("," generic_param)* ","?)? ">"
Cursor parse_binder(Cursor c) {
  if (!is_keyword(c, "for")) return expected(c, "`for`");
  std::optional<Punct> lt, gt;
  Punctuated<GenericParam> params;
  return parse_angle_params(c.next(), &lt, params, &gt);
}

// `async` before the rest of a bound: `async Fn()`, `async ?Tr`. In 2015
// code it is also an identifier, there the first segment of the trait's path
// (`T: async`, `T: async<U>`, `T: async + Send`). `async ::Tr` stays the
// modifier: the tokens of the 2015 `async::Tr` are the same.
bool is_async_modifier(Cursor c) {
  Cursor next = c.next();
  return is_punct(next, '?') || is_punct(next, '!') || is_keyword(next, "for") ||
         is_path_sep(next) || is_path_ident(next);
}

// trait_bound := binder? ("~"? "const")? "async"? ("?" | "!")? binder? path
// Sets `plain` unless a `const`, `async` or `!` modifier makes it a bound
// that is kept only as tokens.
Cursor parse_trait_bound(Cursor c, bool& plain) {
  plain = true;
  bool binder = is_keyword(c, "for");
  if (binder) ZINTEL_PARSE(c, parse_binder(c));
  if (is_punct(c, '~')) {
    plain = false;
    c = c.next();
    if (!is_keyword(c, "const")) return expected(c, "`const`");
  }
  if (is_keyword(c, "const")) {
    plain = false;
    c = c.next();
  }
  if (is_keyword(c, "async") && is_async_modifier(c)) {
    plain = false;
    c = c.next();
  }
  if (is_punct(c, '?')) {
    c = c.next();
  } else if (is_punct(c, '!')) {
    plain = false;
    c = c.next();
  }
  if (!binder && is_keyword(c, "for")) ZINTEL_PARSE(c, parse_binder(c));
  Path path;
  return parse_path(c, PathStyle::Type, path);
}

// precise_capture := "use" "<" ((lifetime | identifier) ("," (lifetime | identifier))* ","?)? ">"
Cursor parse_precise_capture(Cursor c) {
  ZINTEL_PARSE(c, expect_punct(c.next(), '<'));
  while (!is_punct(c, '>')) {
    if (is_lifetime(c)) {
      c = c.next().next();
    } else if (c.token() && c.token()->ident()) {
      c = c.next();
    } else {
      return expected(c, "lifetime or identifier");
    }
    if (is_punct(c, ',')) {
      c = c.next();
    } else if (!is_punct(c, '>')) {
      return expected(c, "`,` or `>`");
    }
  }
  return c.next();
}

bool starts_bound(Cursor c) {
  const TokenTree* tree = c.token();
  if (tree == nullptr) return false;
  if (tree->is_group(Delimiter::Parenthesis)) return true;
  if (const Punct* punct = tree->punct()) {
    return is_lifetime(c) || is_path_sep(c) || punct->ch == '?' || punct->ch == '~' ||
           punct->ch == '!';
  }
  if (const Ident* ident = tree->ident()) {
    return !is_reserved(*ident) || is_path_keyword(*ident) || ident->is("for") ||
           ident->is("use") || ident->is("const") || ident->is("async");
  }
  return false;
}

// bound := lifetime | precise_capture | "(" trait_bound ")" | trait_bound
Cursor parse_bound(Cursor c, TypeParamBound& out) {
  ZINTEL_LEVEL(c);
  Cursor start = c;
  bool plain = true;
  if (is_lifetime(c)) {
    out.kind = TypeParamBound::Kind::Lifetime;
    c = c.next().next();
  } else if (is_keyword(c, "use")) {
    out.kind = TypeParamBound::Kind::PreciseCapture;
    ZINTEL_PARSE(c, parse_precise_capture(c));
  } else if (is_group(c, Delimiter::Parenthesis)) {
    Cursor inner = c.enter();
    ZINTEL_PARSE(inner, parse_trait_bound(inner, plain));
    ZINTEL_PARSE(inner, expect_end(inner));
    c = c.next();
  } else {
    ZINTEL_PARSE(c, parse_trait_bound(c, plain));
  }
  if (out.kind != TypeParamBound::Kind::Lifetime &&
      out.kind != TypeParamBound::Kind::PreciseCapture) {
    out.kind = plain ? TypeParamBound::Kind::Trait : TypeParamBound::Kind::Verbatim;
  }
  out.tokens = start.until(c);
  return c;
}

// bounds := (bound ("+" bound)* "+"?)?
Cursor parse_bounds(Cursor c, Bounds& out) {
  while (starts_bound(c)) {
    ZINTEL_PARSE(c, parse_bound(c, out.emplace_value()));
    if (!is_punct(c, '+')) break;
    out.push_punct(*c.token()->punct());
    c = c.next();
  }
  return c;
}

// trait_object := bounds, or a single bound where `allow_plus` is false
// (`&dyn Trait`, where a `+` would be ambiguous)
Cursor parse_trait_object_bounds(Cursor c, bool allow_plus) {
  Bounds bounds;
  if (allow_plus) return parse_bounds(c, bounds);
  TypeParamBound bound;
  return parse_bound(c, bound);
}

// ---------------------------------------------------------------------------
// Types

Cursor parse_outer_attributes(Cursor c, Attributes& out);

// fn_arg := attrs ((identifier | "_") ":")? (type | "...")
Cursor parse_fn_arg(Cursor c) {
  Attributes attrs;
  ZINTEL_PARSE(c, parse_outer_attributes(c, attrs));
  const TokenTree* tree = c.token();
  if (tree && tree->ident() && is_colon(c.next())) c = c.next().next();
  if (is_punct(c, '.')) {
    for (int i = 0; i < 3; ++i) ZINTEL_PARSE(c, expect_punct(c, '.'));
    return c;
  }
  return parse_type(c, true);
}

// fn_pointer := "unsafe"? ("extern" string_literal?)? "fn" "(" (fn_arg ("," fn_arg)* ","?)? ")"
//               ("->" type_no_plus)?
Cursor parse_fn_pointer(Cursor c) {
  if (is_keyword(c, "unsafe")) c = c.next();
  if (is_keyword(c, "extern")) {
    c = c.next();
    if (c.token() && c.token()->literal()) c = c.next();
  }
  if (!is_keyword(c, "fn")) return expected(c, "`fn`");
  c = c.next();
  if (!is_group(c, Delimiter::Parenthesis)) return expected(c, "`(`");
  Cursor inner = c.enter();
  while (!inner.eof()) {
    ZINTEL_PARSE(inner, parse_fn_arg(inner));
    if (inner.eof()) break;
    ZINTEL_PARSE(inner, expect_punct(inner, ','));
  }
  c = c.next();
  if (is_arrow(c)) ZINTEL_PARSE(c, parse_type(c.next().next(), false));
  return c;
}

bool starts_fn_pointer(Cursor c) {
  return is_keyword(c, "fn") || is_keyword(c, "unsafe") || is_keyword(c, "extern");
}

// tuple := "(" (type ("," type)* ","?)? ")"
ZINTEL_NOINLINE Cursor parse_tuple(Cursor c) {
  Cursor inner = c.enter();
  while (!inner.eof()) {
    ZINTEL_PARSE(inner, parse_type(inner, true));
    if (inner.eof()) break;
    ZINTEL_PARSE(inner, expect_punct(inner, ','));
  }
  return c.next();
}

// slice_or_array := "[" type (";" expression)? "]"
Cursor parse_slice_or_array(Cursor c) {
  Cursor inner = c.enter();
  ZINTEL_PARSE(inner, parse_type(inner, true));
  if (is_punct(inner, ';')) {
    inner = inner.next();
    if (inner.eof()) return expected(inner, "expression");
  } else {
    ZINTEL_PARSE(inner, expect_end(inner));
  }
  return c.next();
}

// qself := "<" type ("as" path)? ">" "::"
ZINTEL_NOINLINE Cursor parse_qself(Cursor c) {
  ZINTEL_PARSE(c, parse_type(c.next(), true));
  if (is_keyword(c, "as")) {
    Path trait;
    ZINTEL_PARSE(c, parse_path(c.next(), PathStyle::Type, trait));
  }
  ZINTEL_PARSE(c, expect_punct(c, '>'));
  return expect_pair(c, ':', ':');
}

// path_type := qself? path ("!" group | "+" bounds)?
// The path is stepped over, not built: only its extent and whether it is a
// single identifier matter here, and this rule is on the stack once for
// every level of `Vec<Vec<…>>`, so it keeps no path in its frame.
ZINTEL_NOINLINE Cursor parse_path_type(Cursor c, bool allow_plus, std::optional<Ident>* ident) {
  bool qualified = is_punct(c, '<');
  bool leading = false;
  if (qualified) {
    ZINTEL_PARSE(c, parse_qself(c));
  } else if (is_path_sep(c)) {
    leading = true;
    c = c.next().next();
  }
  // path_rest := segment ("::" segment)*, as in parse_path_segment for types
  const Ident* first = nullptr;
  bool single = true;
  for (;;) {
    if (!is_path_ident(c)) return expected(c, "identifier");
    if (first == nullptr) {
      first = c.token()->ident();
    } else {
      single = false;
    }
    c = c.next();
    if (is_path_sep(c) && is_punct(c.next().next(), '<')) {
      single = false;
      ZINTEL_PARSE(c, parse_generic_args(c.next().next()));
    } else if (is_punct(c, '<')) {
      single = false;
      ZINTEL_PARSE(c, parse_generic_args(c));
    } else if (is_group(c, Delimiter::Parenthesis)) {
      single = false;
      ZINTEL_PARSE(c, parse_fn_sugar(c));
    }
    if (!is_path_sep(c)) break;
    c = c.next().next();
  }
  if (is_punct(c, '!')) {
    // A macro in type position: `m!(…)`, `m![…]`, `m!{…}`.
    c = c.next();
    const TokenTree* tree = c.token();
    if (tree == nullptr || !tree->group()) return expected(c, "delimiter");
    return c.next();
  }
  if (allow_plus && is_punct(c, '+')) {
    // A trait object written without `dyn`: `Box<Trait + Send>`.
    return skip_bounds(c.next());
  }
  if (ident != nullptr && single && !qualified && !leading) ident->emplace(*first);
  return c;
}

// The content of the invisible group at `entry`, read as `inner`, is not
// one whole type: `c`, at the group, is read through instead; and only once,
// as trying each of nested fragments both ways would take time exponential
// in their depth. Too deep is too deep, however the content is read.
ZINTEL_COLD Cursor not_one_type(Cursor c, Cursor inner, uint32_t entry,
                                std::optional<Ident>* ident) {
  if (ident != nullptr) ident->reset();
  if (inner.failed()) {
    if (c.buffer().too_deep()) return inner;
    c.buffer().discard_error();
  }
  c.buffer().mark_not_one_type(entry);
  return c;
}

// A forwarded `$t:ty` is one type, whatever it holds: in `&⟦dyn A + B⟧`
// the `+` belongs to the fragment, not to the reference. `c` itself when the
// next entry is no invisible group, or its content is not one whole type.
ZINTEL_NOINLINE Cursor parse_invisible_type(Cursor c, std::optional<Ident>* ident) {
  InvisibleGroup group = c.invisible_group();
  if (!group.found() || c.buffer().is_not_one_type(group.entry)) return c;
  Cursor inner = parse_type(group.content, true, ident);
  if (!inner.failed() && inner.eof()) return group.after;
  return not_one_type(c, inner, group.entry, ident);
}

// `dyn` followed by a bound starts a trait object. In 2015 code `dyn` is also
// an identifier, the name of a type, a module or a macro, and rustc 2015
// reads it as the keyword only when a bound can follow and the next token is
// not `<` or `::` (nor `!`, for `dyn!(…)`): `dyn<T>`, a lone `dyn` and
// `dyn::<T>` are paths. `dyn ::m::Tr` stays a trait object, as the later
// editions write `dyn ::core::any::Any`; the 2015 path `dyn::m::Tr` is the
// same tokens, and reads to the same extent either way.
ZINTEL_NOINLINE bool starts_dyn_object(Cursor c) {
  if (!is_keyword(c, "dyn")) return false;
  Cursor next = c.next();
  if (is_path_sep(next)) return !is_punct(next.next().next(), '<');
  if (is_punct(next, '!')) {
    const TokenTree* after = next.next().token();
    return after == nullptr || !after->group();
  }
  return starts_bound(next);
}

// type := tuple | slice_or_array | "!" | "_" | reference | raw_pointer
//       | binder? fn_pointer | binder trait_object | ("impl" | "dyn") bounds | path_type
// `allow_plus` is false where a `+` after the type belongs to the context
// (`&dyn A`, a function's return type). When `ident` is given (empty), it
// receives the identifier of a single-identifier path type.
Cursor parse_type(Cursor c, bool allow_plus, std::optional<Ident>* ident) {
  ZINTEL_LEVEL(c);
  // References and raw pointers take the type after them in this loop, not
  // by recursion: `&&&…T` costs no stack.
  for (;;) {
    if (Cursor whole = parse_invisible_type(c, ident); whole != c) return whole;
    const TokenTree* tree = c.token();
    if (tree == nullptr) return expected(c, "type");
    if (tree->is_punct('&')) {
      // reference := "&" lifetime? "mut"? type_no_plus
      c = c.next();
      if (is_lifetime(c)) c = c.next().next();
      if (is_keyword(c, "mut")) c = c.next();
    } else if (tree->is_punct('*')) {
      // raw_pointer := "*" ("const" | "mut") type_no_plus
      c = c.next();
      if (!is_keyword(c, "const") && !is_keyword(c, "mut")) return expected(c, "`const` or `mut`");
      c = c.next();
    } else {
      break;
    }
    allow_plus = false;
    ident = nullptr;
  }
  const TokenTree* tree = c.token();
  if (tree->is_group(Delimiter::Parenthesis)) return parse_tuple(c);
  if (tree->is_group(Delimiter::Bracket)) return parse_slice_or_array(c);
  if (tree->is_punct('<') || is_path_sep(c) || (is_path_ident(c) && !starts_dyn_object(c))) {
    return parse_path_type(c, allow_plus, ident);
  }
  return parse_keyword_type(c, allow_plus);
}

// The types that start with a keyword or a punctuation character, out of
// line: they are rarely nested deeply, and parse_type's frame stays small.
ZINTEL_NOINLINE Cursor parse_keyword_type(Cursor c, bool allow_plus) {
  const TokenTree* tree = c.token();
  if (tree->is_punct('!') || tree->is_ident("_")) return c.next();
  if (tree->is_ident("for")) {
    ZINTEL_PARSE(c, parse_binder(c));
    if (starts_fn_pointer(c)) return parse_fn_pointer(c);
    // trait_object := bound ("+" bound)*, the binder being the first bound's
    return parse_trait_object_bounds(c, allow_plus);
  }
  if (starts_fn_pointer(c)) return parse_fn_pointer(c);
  if (tree->is_ident("impl") || tree->is_ident("dyn")) {
    c = c.next();
    if (!starts_bound(c)) return expected(c, "trait bound");
    return parse_trait_object_bounds(c, allow_plus);
  }
  return expected(c, "type");
}

// A type node: the extent found by the type grammar, kept as its tokens.
Cursor parse_type_node(Cursor c, bool allow_plus, Type& out) {
  Cursor start = c;
  ZINTEL_PARSE(c, parse_type(c, allow_plus, &out.ident));
  out.tokens = start.until(c);
  return c;
}

// ---------------------------------------------------------------------------
// Attributes and visibility

// value_literal := literal, seen through invisible groups, and nothing else
void single_literal(const TokenStream& tokens, std::optional<Literal>& out) {
  TokenBuffer buffer(tokens);
  Cursor c = buffer.begin();
  const TokenTree* tree = c.token();
  if (tree != nullptr && tree->literal() && c.next().eof()) out.emplace(*tree->literal());
}

// meta := path ("=" value | delimited_group)?
Cursor parse_meta(Cursor c, Attribute& out) {
  ZINTEL_PARSE(c, parse_path(c, PathStyle::Mod, out.path));
  if (c.eof()) {
    out.form = Attribute::Form::Path;
    return c;
  }
  if (is_punct(c, '=')) {
    c = c.next();
    if (c.eof()) return expected(c, "expression");
    out.form = Attribute::Form::NameValue;
    out.value = c.until(c.scope_end());
    single_literal(out.value, out.value_literal);
    return c.scope_end();
  }
  if (const TokenTree* tree = c.token(); tree->group()) {
    out.form = Attribute::Form::List;
    out.list.emplace(*tree->group());
    return expect_end(c.next());
  }
  return unexpected(c);
}

// attribute := "#" "[" meta "]"
Cursor parse_attribute(Cursor c, Attribute& out) {
  ZINTEL_PARSE(c, expect_punct(c, '#', &out.pound));
  if (is_punct(c, '!')) return fail_at(c, "inner attributes are not allowed here");
  if (!is_group(c, Delimiter::Bracket)) return expected(c, "`[`");
  out.brackets = *c.token()->group();
  Cursor inner = c.enter();
  ZINTEL_PARSE(inner, parse_meta(inner, out));
  return c.next();
}

// attrs := attribute*
Cursor parse_outer_attributes(Cursor c, Attributes& out) {
  while (is_punct(c, '#')) {
    ZINTEL_PARSE(c, parse_attribute(c, out.emplace_back()));
  }
  return c;
}

// restriction := "crate" | "self" | "super" | "in" path, alone in the parentheses
bool is_restriction(Cursor inner) {
  if (is_keyword(inner, "crate") || is_keyword(inner, "self") || is_keyword(inner, "super")) {
    return inner.next().eof();
  }
  if (!is_keyword(inner, "in")) return false;
  Path path;
  Cursor rest = parse_path(inner.next(), PathStyle::Mod, path);
  if (!rest.failed()) return rest.eof();
  inner.buffer().discard_error();
  return false;
}

// vis := ("pub" ("(" restriction ")")?)?
// In `pub (crate::T)`, a tuple field's type, the parentheses are not a
// restriction. An empty invisible group (a forwarded empty `$vis`) is
// stepped over.
Cursor parse_visibility(Cursor c, TokenStream& out) {
  Cursor start = c;
  if (is_keyword(c, "pub")) {
    c = c.next();
    if (is_group(c, Delimiter::Parenthesis) && is_restriction(c.enter())) c = c.next();
  } else if (Cursor past = c.past_empty_invisible_group(); past != c) {
    // A forwarded empty `$vis`: no visibility, and no token of the item, so
    // that error ranges start at the keyword.
    out.clear();
    return past;
  }
  out = start.until(c);
  return c;
}

// ---------------------------------------------------------------------------
// Generics

// lifetime_param := lifetime (":" lifetime_bounds)?
Cursor parse_lifetime_param(Cursor c, LifetimeParam& out) {
  Cursor start = c;
  ZINTEL_PARSE(c, parse_lifetime(c));
  out.lifetime = start.until(c);
  if (is_colon(c)) {
    out.colon = *c.token()->punct();
    c = c.next();
    Cursor bounds = c;
    ZINTEL_PARSE(c, parse_lifetime_bounds(c));
    out.bounds = bounds.until(c);
  }
  return c;
}

// type_param := identifier (":" bounds)? ("=" type)?
Cursor parse_type_param(Cursor c, TypeParam& out) {
  ZINTEL_PARSE(c, parse_name(c, out.ident));
  if (is_colon(c)) {
    out.colon = *c.token()->punct();
    ZINTEL_PARSE(c, parse_bounds(c.next(), out.bounds));
  }
  if (is_punct(c, '=')) {
    out.eq = *c.token()->punct();
    c = c.next();
    Cursor start = c;
    ZINTEL_PARSE(c, parse_type(c, true));
    out.default_value = start.until(c);
  }
  return c;
}

// const_default := "{" … "}" | literal | "-" literal | expression_path
Cursor parse_const_default(Cursor c) {
  if (starts_const_arg(c)) return parse_const_arg(c);
  Path path;
  return parse_path(c, PathStyle::Expr, path);
}

// const_param := "const" identifier ":" type ("=" const_default)?
Cursor parse_const_param(Cursor c, ConstParam& out) {
  out.const_token = *c.token()->ident();
  ZINTEL_PARSE(c, parse_name(c.next(), out.ident));
  if (!is_colon(c)) return expected(c, "`:`");
  out.colon = *c.token()->punct();
  ZINTEL_PARSE(c, parse_type_node(c.next(), true, out.type));
  if (is_punct(c, '=')) {
    out.eq = *c.token()->punct();
    c = c.next();
    Cursor start = c;
    ZINTEL_PARSE(c, parse_const_default(c));
    out.default_value = start.until(c);
  }
  return c;
}

// generic_param := attrs (lifetime_param | const_param | type_param)
Cursor parse_generic_param(Cursor c, GenericParam& out) {
  Attributes attrs;
  ZINTEL_PARSE(c, parse_outer_attributes(c, attrs));
  if (is_lifetime(c)) {
    out.kind = GenericParam::Kind::Lifetime;
    out.lifetime.attrs = std::move(attrs);
    return parse_lifetime_param(c, out.lifetime);
  }
  if (is_keyword(c, "const")) {
    out.kind = GenericParam::Kind::Const;
    out.constant.attrs = std::move(attrs);
    return parse_const_param(c, out.constant);
  }
  out.kind = GenericParam::Kind::Type;
  out.type.attrs = std::move(attrs);
  return parse_type_param(c, out.type);
}

// angle_params := "<" (generic_param ("," generic_param)* ","?)? ">"
Cursor parse_angle_params(Cursor c, std::optional<Punct>* lt, Punctuated<GenericParam>& params,
                          std::optional<Punct>* gt) {
  ZINTEL_LEVEL(c);
  Punct punct;
  ZINTEL_PARSE(c, expect_punct(c, '<', &punct));
  *lt = punct;
  while (!is_punct(c, '>')) {
    if (c.eof()) return expected(c, "`>`");
    ZINTEL_PARSE(c, parse_generic_param(c, params.emplace_value()));
    if (is_punct(c, ',')) {
      params.push_punct(*c.token()->punct());
      c = c.next();
    } else if (!is_punct(c, '>')) {
      return expected(c, "`,` or `>`");
    }
  }
  *gt = *c.token()->punct();
  return c.next();
}

// where_predicate := lifetime ":" lifetime_bounds | attrs binder? type ":" bounds
Cursor parse_where_predicate(Cursor c, WherePredicate& out) {
  Cursor start = c;
  Attributes attrs;
  ZINTEL_PARSE(c, parse_outer_attributes(c, attrs));
  if (is_lifetime(c)) {
    out.kind = WherePredicate::Kind::Lifetime;
    c = c.next().next();
    if (!is_colon(c)) return expected(c, "`:`");
    ZINTEL_PARSE(c, parse_lifetime_bounds(c.next()));
    out.lifetime.tokens = start.until(c);
    return c;
  }
  out.kind = WherePredicate::Kind::Type;
  TypePredicate& predicate = out.type;
  predicate.attrs = std::move(attrs);
  if (is_keyword(c, "for")) {
    Cursor binder = c;
    ZINTEL_PARSE(c, parse_binder(c));
    predicate.binder = binder.until(c);
  }
  // The bounded type may be a trait object with `+` (`dyn A + Send: B`):
  // the `:` after it ends it.
  ZINTEL_PARSE(c, parse_type_node(c, true, predicate.bounded_type));
  if (!is_colon(c)) return expected(c, "`:`");
  predicate.colon = *c.token()->punct();
  return parse_bounds(c.next(), predicate.bounds);
}

// The body of the item, or its end, follows the where clause.
bool ends_where_clause(Cursor c) {
  return c.eof() || is_punct(c, ';') || is_group(c, Delimiter::Brace);
}

// where_clause := "where" (where_predicate ("," where_predicate)* ","?)?
Cursor parse_where_clause(Cursor c, std::optional<WhereClause>& out) {
  if (!is_keyword(c, "where")) return c;
  out.emplace();
  out->where_token = *c.token()->ident();
  c = c.next();
  while (!ends_where_clause(c)) {
    ZINTEL_PARSE(c, parse_where_predicate(c, out->predicates.emplace_value()));
    if (!is_punct(c, ',')) break;
    out->predicates.push_punct(*c.token()->punct());
    c = c.next();
  }
  return c;
}

// generics := angle_params?
Cursor parse_generics(Cursor c, Generics& out) {
  if (!is_punct(c, '<')) return c;
  return parse_angle_params(c, &out.lt, out.params, &out.gt);
}

// ---------------------------------------------------------------------------
// Fields and variants

// field := attrs vis (identifier ":")? type, the name only in braces
Cursor parse_field(Cursor c, bool named, Field& out) {
  ZINTEL_PARSE(c, parse_outer_attributes(c, out.attrs));
  ZINTEL_PARSE(c, parse_visibility(c, out.vis));
  if (named) {
    ZINTEL_PARSE(c, parse_name(c, out.ident.emplace()));
    if (!is_colon(c)) return expected(c, "`:`");
    out.colon = *c.token()->punct();
    c = c.next();
  }
  return parse_type_node(c, true, out.type);
}

// fields := "{" (field ("," field)* ","?)? "}" | "(" (field ("," field)* ","?)? ")"
Cursor parse_fields(Cursor c, Fields& out) {
  const Group* group = c.token()->group();
  bool named = group->delimiter == Delimiter::Brace;
  out.kind = named ? Fields::Kind::Named : Fields::Kind::Unnamed;
  out.group.emplace(*group);
  Cursor inner = c.enter();
  while (!inner.eof()) {
    ZINTEL_PARSE(inner, parse_field(inner, named, out.fields.emplace_value()));
    if (inner.eof()) break;
    if (!is_punct(inner, ',')) return expected(inner, "`,`");
    out.fields.push_punct(*inner.token()->punct());
    inner = inner.next();
  }
  return c.next();
}

Cursor parse_named_fields(Cursor c, Fields& out) {
  if (!is_group(c, Delimiter::Brace)) return expected(c, "`{`");
  return parse_fields(c, out);
}

// discriminant := expression, up to the next `,` outside groups and outside
// generic arguments. Angle brackets are generic arguments after `::` (a
// turbofish), in a type after `as`, and in a qualified path `<T as Tr>::X`
// that starts an operand; elsewhere `<` and `>` are operators. A forwarded
// fragment (an invisible group) is one operand, whatever it holds.
Cursor parse_discriminant(Cursor c, TokenStream& out) {
  Cursor start = c;
  bool operand = true;  // the next token starts an operand
  while (!c.eof() && !is_punct(c, ',')) {
    if (InvisibleGroup group = c.invisible_group(); group.found()) {
      c = group.after;
      operand = false;
      continue;
    }
    const TokenTree* tree = c.token();
    if (is_path_sep(c) && is_punct(c.next().next(), '<')) {
      ZINTEL_PARSE(c, parse_generic_args(c.next().next()));
      operand = false;
    } else if (tree->is_ident("as")) {
      ZINTEL_PARSE(c, parse_type(c.next(), false));
      operand = false;
    } else if (operand && tree->is_punct('<')) {
      ZINTEL_PARSE(c, parse_type(c, false));
      operand = false;
    } else {
      // An operand follows a complete operator: an alone punctuation
      // character (in `1 << 2` the first `<` is joint, the second alone).
      operand = tree->punct() != nullptr && tree->punct()->spacing == Spacing::Alone;
      c = c.next();
    }
  }
  if (c == start) return expected(c, "expression");
  out = start.until(c);
  return c;
}

// variant := attrs vis identifier fields? ("=" discriminant)?
Cursor parse_variant(Cursor c, Variant& out) {
  ZINTEL_PARSE(c, parse_outer_attributes(c, out.attrs));
  ZINTEL_PARSE(c, parse_visibility(c, out.vis));
  ZINTEL_PARSE(c, parse_name(c, out.ident));
  if (is_group(c, Delimiter::Brace) || is_group(c, Delimiter::Parenthesis)) {
    ZINTEL_PARSE(c, parse_fields(c, out.fields));
  }
  if (is_punct(c, '=')) {
    out.eq = *c.token()->punct();
    ZINTEL_PARSE(c, parse_discriminant(c.next(), out.discriminant));
  }
  return c;
}

// variants := "{" (variant ("," variant)* ","?)? "}"
Cursor parse_variants(Cursor c, DataEnum& out) {
  if (!is_group(c, Delimiter::Brace)) return expected(c, "`{`");
  out.brace = *c.token()->group();
  Cursor inner = c.enter();
  while (!inner.eof()) {
    ZINTEL_PARSE(inner, parse_variant(inner, out.variants.emplace_value()));
    if (inner.eof()) break;
    if (!is_punct(inner, ',')) return expected(inner, "`,`");
    out.variants.push_punct(*inner.token()->punct());
    inner = inner.next();
  }
  return c.next();
}

// ---------------------------------------------------------------------------
// The item

// struct_body := where_clause? (fields_in_braces | ";") | fields_in_parens where_clause? ";"
Cursor parse_struct_body(Cursor c, DeriveInput& out) {
  DataStruct& data = out.data_struct;
  if (is_group(c, Delimiter::Parenthesis)) {
    ZINTEL_PARSE(c, parse_fields(c, data.fields));
    ZINTEL_PARSE(c, parse_where_clause(c, out.generics.where_clause));
    Punct semi;
    ZINTEL_PARSE(c, expect_punct(c, ';', &semi));
    data.semi = semi;
    return c;
  }
  ZINTEL_PARSE(c, parse_where_clause(c, out.generics.where_clause));
  if (is_group(c, Delimiter::Brace)) return parse_fields(c, data.fields);
  if (is_punct(c, ';')) {
    data.fields.kind = Fields::Kind::Unit;
    data.semi = *c.token()->punct();
    return c.next();
  }
  if (out.generics.where_clause) return expected(c, "`{` or `;`");
  return expected(c, "one of: `where`, `{`, `(`, `;`");
}

// derive_input := attrs vis ("struct" struct_body | "enum" enum_body | "union" union_body)
//   with a name and generics after the keyword
Cursor parse_derive_input_item(Cursor c, DeriveInput& out) {
  ZINTEL_PARSE(c, parse_outer_attributes(c, out.attrs));
  ZINTEL_PARSE(c, parse_visibility(c, out.vis));
  Ident keyword;
  if (is_keyword(c, "struct")) {
    out.kind = DeriveInput::Kind::Struct;
  } else if (is_keyword(c, "enum")) {
    out.kind = DeriveInput::Kind::Enum;
  } else if (is_keyword(c, "union")) {
    out.kind = DeriveInput::Kind::Union;
  } else {
    return expected(c, "one of: `struct`, `enum`, `union`");
  }
  keyword = *c.token()->ident();
  ZINTEL_PARSE(c, parse_name(c.next(), out.ident));
  ZINTEL_PARSE(c, parse_generics(c, out.generics));
  switch (out.kind) {
    case DeriveInput::Kind::Struct:
      out.data_struct.struct_token = std::move(keyword);
      return parse_struct_body(c, out);
    case DeriveInput::Kind::Enum:
      // enum_body := where_clause? variants
      out.data_enum.enum_token = std::move(keyword);
      ZINTEL_PARSE(c, parse_where_clause(c, out.generics.where_clause));
      return parse_variants(c, out.data_enum);
    case DeriveInput::Kind::Union:
      // union_body := where_clause? fields_in_braces
      out.data_union.union_token = std::move(keyword);
      ZINTEL_PARSE(c, parse_where_clause(c, out.generics.where_clause));
      return parse_named_fields(c, out.data_union.fields);
  }
  return c;
}

bool is_string_literal(const Literal& literal) {
  std::string_view text = literal.text;
  if (!text.empty() && text[0] == '"') return true;
  return text.size() >= 2 && text[0] == 'r' && (text[1] == '"' || text[1] == '#');
}

// The path as the user reads it in a message: `::`-separated identifiers.
std::string path_text(const Path& path) {
  std::string text = path.leading ? "::" : "";
  for (size_t i = 0; i < path.segments.size(); ++i) {
    if (i > 0) text += "::";
    text += path.segments.pairs[i].value.ident.to_string();
  }
  return text;
}

// `what`, and the attribute as it should have been written.
ZINTEL_COLD Error expected_parentheses(const Attribute& attr, const char* what) {
  std::string text = what;
  text += ": #[";
  text += path_text(attr.path);
  text += "(...)]";
  return Error::at(attr.brackets.span, std::move(text));
}

#undef ZINTEL_LEVEL
#undef ZINTEL_PARSE

}  // namespace

Result<DeriveInput> parse_derive_input(const TokenStream& tokens) {
  TokenBuffer buffer(tokens);
  DeriveInput item;
  Cursor rest = parse_derive_input_item(buffer.begin(), item);
  if (!rest.failed() && !rest.eof()) rest = unexpected(rest);
  if (rest.failed()) return buffer.take_error();
  return item;
}

Result<Literal> parse_string_argument(const Attribute& attr) {
  switch (attr.form) {
    case Attribute::Form::Path:
      return expected_parentheses(attr, "expected attribute arguments in parentheses");
    case Attribute::Form::NameValue:
      return expected_parentheses(attr, "expected parentheses");
    case Attribute::Form::List:
      break;
  }
  // The group goes in a stream of its own so that, at the end of its
  // content, the cursor reports the group's span.
  TokenStream list;
  list.push_back(*attr.list);
  TokenBuffer buffer(list);
  Cursor c = buffer.begin().enter();
  const TokenTree* tree = c.token();
  if (tree == nullptr || !tree->literal() || !is_string_literal(*tree->literal())) {
    expected(c, "string literal");
    return buffer.take_error();
  }
  if (expect_end(c.next()).failed()) return buffer.take_error();
  return *tree->literal();
}

}  // namespace zintel::syntax
