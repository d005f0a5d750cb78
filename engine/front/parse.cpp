// The item grammar over the flat token array, without recursion.
//
// A position is a raw index into the array. Reading looks through invisible
// (None) groups: the token at a position is the first one from there that
// is not the opening of an invisible group, and since a group's end is just
// the index after its last descendant, leaving one costs nothing. A range
// that starts at such an opening and ends past the group covers it whole.
//
// Only the item's frame is parsed: attributes, visibility, name, generic
// parameters, where clause, fields and variants. A type, a bound, a default
// or an attribute's arguments is found by its extent alone (extent(): angle
// brackets counted, delimited groups stepped over in one jump) and kept as
// a range for the derive to copy, or read past when the derive does not
// copy it; a discriminant's extent is found by the same steps, with `<` an
// operator where an operand ends. Every rule is a loop; the only nesting is
// the fixed one of the item's parts.
#include "base/compiler.h"
#include "front/item.h"
#include "front/lex.h"

namespace zintel {
namespace {

constexpr uint32_t kFailed = UINT32_MAX - 1;
constexpr uint8_t kInvisible = static_cast<uint8_t>(Delimiter::None);
// Angle brackets nest no deeper than this, as the old recursive grammar's
// levels did not.
constexpr uint32_t kMaxNesting = 20000;

// The scope being read: the tokens up to `end`, the content of the group
// `owner` (kNone: the whole input).
struct Parser {
  const Token* t;
  Arena& arena;
  Failure& fail;
  uint32_t end;
  uint32_t owner;
};

Parser enter(const Parser& p, uint32_t group) {
  return Parser{p.t, p.arena, p.fail, p.t[group].end, group};
}

// The token read at position c: its index, or p.end at the end of the scope.
// (The test is written out: at -O0 a call to is_invisible would be made
// for every token read.)
uint32_t at(const Parser& p, uint32_t c) {
  while (c < p.end && p.t[c].kind == TokenKind::Group && p.t[c].bits == kInvisible) ++c;
  return c;
}

const Token* tok(const Parser& p, uint32_t c) {
  while (c < p.end && p.t[c].kind == TokenKind::Group && p.t[c].bits == kInvisible) ++c;
  return c < p.end ? &p.t[c] : nullptr;
}

bool eof(const Parser& p, uint32_t c) { return at(p, c) == p.end; }

// Past the token read at c (a group whole). Not at the end.
uint32_t next(const Parser& p, uint32_t c) { return p.t[at(p, c)].end; }

// The token read at c, its index; c moves past it. Not at the end.
uint32_t take(const Parser& p, uint32_t& c) {
  uint32_t i = at(p, c);
  c = p.t[i].end;
  return i;
}

Span span_at(const Parser& p, uint32_t c) {
  uint32_t i = at(p, c);
  if (i < p.end) return Span::input(i);
  return p.owner == kNone ? Span::call_site() : Span::input(p.owner);
}

bool is_punct(const Parser& p, uint32_t c, char ch) {
  const Token* t = tok(p, c);
  return t != nullptr && t->kind == TokenKind::Punct && t->text.data[0] == ch;
}

// `first` joint with a following `second`: the start of `::`, `->`.
bool is_pair(const Parser& p, uint32_t c, char first, char second) {
  const Token* t = tok(p, c);
  return t != nullptr && t->kind == TokenKind::Punct && t->text.data[0] == first && t->bits != 0 &&
         is_punct(p, t->end, second);
}

bool is_path_sep(const Parser& p, uint32_t c) { return is_pair(p, c, ':', ':'); }
// A `:` on its own, not the start of `::`.
bool is_colon(const Parser& p, uint32_t c) { return is_punct(p, c, ':') && !is_path_sep(p, c); }

bool is_word(const Parser& p, uint32_t c, const char* word) {
  const Token* t = tok(p, c);
  return t != nullptr && t->kind == TokenKind::Ident && t->bits == 0 && t->text == word;
}

bool is_group(const Parser& p, uint32_t c, Delimiter d) {
  const Token* t = tok(p, c);
  return t != nullptr && t->kind == TokenKind::Group && t->bits == static_cast<uint8_t>(d);
}

bool is_ident(const Parser& p, uint32_t c) {
  const Token* t = tok(p, c);
  return t != nullptr && t->kind == TokenKind::Ident;
}

bool is_lifetime(const Parser& p, uint32_t c) {
  return is_punct(p, c, '\'') && is_ident(p, next(p, c));
}

// An identifier that can be a segment of a type or expression path.
bool is_path_ident(const Parser& p, uint32_t c) {
  const Token* t = tok(p, c);
  return t != nullptr && t->kind == TokenKind::Ident && t->word != Word::Reserved;
}

// ---------------------------------------------------------------------------
// Failing

ZINTEL_COLD uint32_t out_of_memory(const Parser& p) {
  fail_internal(p.fail, str("out of memory"));
  return kFailed;
}

ZINTEL_COLD uint32_t fail_at(const Parser& p, uint32_t c, const char* text) {
  Span span = span_at(p, c);
  fail_error(p.fail, span, span, str(text));
  return kFailed;
}

// "expected X" at the offending token, or "unexpected end of input,
// expected X" at the end of the enclosing group.
ZINTEL_COLD uint32_t expected(const Parser& p, uint32_t c, const char* what) {
  Str parts[] = {str(eof(p, c) ? "unexpected end of input, expected " : "expected "), str(what)};
  Str text = p.arena.concat(parts, 2);
  if (text.data == nullptr) return out_of_memory(p);
  Span span = span_at(p, c);
  fail_error(p.fail, span, span, text);
  return kFailed;
}

#define ZINTEL_TRY(c, step)             \
  do {                                  \
    (c) = (step);                       \
    if ((c) == kFailed) return kFailed; \
  } while (false)

// ---------------------------------------------------------------------------
// Extents

// From the `<` at c to past its `>`. Inside, everything is arguments: the
// `>` of `->` closes nothing, and the compiler hands `>>` over as two.
uint32_t skip_angles(const Parser& p, uint32_t c) {
  uint32_t depth = 0;
  for (;;) {
    const Token* t = tok(p, c);
    if (t == nullptr) return expected(p, c, "`>`");
    if (t->kind == TokenKind::Punct) {
      char ch = t->text.data[0];
      if (ch == '<') {
        if (++depth > kMaxNesting) return fail_at(p, c, "nested too deeply");
      } else if (ch == '>') {
        if (--depth == 0) return next(p, c);
      } else if (is_pair(p, c, '-', '>')) {
        c = next(p, c);
      }
    }
    c = next(p, c);
  }
}

// From the `for` at c to past its `<…>`.
uint32_t skip_binder(const Parser& p, uint32_t c) {
  c = next(p, c);
  if (!is_punct(p, c, '<')) return expected(p, c, "`<`");
  return skip_angles(p, c);
}

// The extent of a type, a bound, a default or a lifetime's bounds from c:
// up to the first token outside its angle brackets that none holds there,
// `,`, `;`, `=`, a lone `:`, an unmatched `>` or a `{…}` that is not a
// macro's (`m!{…}` is a type), and for a bound also `+`. The tokens inside
// are not checked: the compiler hands a derive only what it has parsed.
uint32_t extent(const Parser& p, uint32_t c, bool bound) {
  bool bang = false;  // the token before was a `!`
  for (;;) {
    const Token* t = tok(p, c);
    if (t == nullptr) return c;
    if (t->kind == TokenKind::Punct) {
      char ch = t->text.data[0];
      bang = ch == '!';
      if (ch == '<') {
        ZINTEL_TRY(c, skip_angles(p, c));
        continue;
      }
      if (is_path_sep(p, c) || is_pair(p, c, '-', '>')) {
        c = next(p, next(p, c));
        continue;
      }
      if (ch == ',' || ch == ';' || ch == '=' || ch == ':' || ch == '>' || (bound && ch == '+')) {
        return c;
      }
    } else {
      if (t->kind == TokenKind::Group && t->bits == static_cast<uint8_t>(Delimiter::Brace) &&
          !bang) {
        return c;
      }
      bang = false;
    }
    c = next(p, c);
  }
}

// A type (or an expression, as `what` says) from c, which may not be empty.
uint32_t skip_type(const Parser& p, uint32_t c, const char* what) {
  uint32_t end = extent(p, c, false);
  if (end == c) return expected(p, c, what);
  return end;
}

// ---------------------------------------------------------------------------
// Attributes, visibility, names

// path := "::"? segment ("::" segment)*, segment := identifier ("::"? "<" … ">")?
uint32_t skip_path(const Parser& p, uint32_t c) {
  if (is_path_sep(p, c)) c = next(p, next(p, c));
  for (;;) {
    if (!is_ident(p, c)) return expected(p, c, "identifier");
    c = next(p, c);
    if (is_path_sep(p, c) && is_punct(p, next(p, next(p, c)), '<')) {
      ZINTEL_TRY(c, skip_angles(p, next(p, next(p, c))));
    } else if (is_punct(p, c, '<')) {
      ZINTEL_TRY(c, skip_angles(p, c));
    }
    if (!is_path_sep(p, c)) return c;
    c = next(p, next(p, c));
  }
}

// attrs := ("#" "[" meta "]")*, meta := path ("=" value | delimited_group)?
uint32_t parse_attrs(const Parser& outer, uint32_t c, Attributes& out) {
  while (is_punct(outer, c, '#')) {
    Attribute* attr = out.add(outer.arena);
    if (attr == nullptr) return out_of_memory(outer);
    attr->pound = take(outer, c);
    if (is_punct(outer, c, '!')) return fail_at(outer, c, "inner attributes are not allowed here");
    if (!is_group(outer, c, Delimiter::Bracket)) return expected(outer, c, "`[`");
    const uint32_t g = attr->brackets = take(outer, c);
    Parser p = enter(outer, g);
    uint32_t i;
    ZINTEL_TRY(i, skip_path(p, g + 1));
    attr->path = Range{g + 1, i};
    attr->list = attr->value_literal = kNone;
    attr->form = Attribute::Form::Path;
    if (eof(p, i)) continue;
    if (is_punct(p, i, '=')) {
      i = next(p, i);
      if (eof(p, i)) return expected(p, i, "expression");
      attr->form = Attribute::Form::NameValue;
      if (tok(p, i)->kind == TokenKind::Literal && eof(p, next(p, i)))
        attr->value_literal = at(p, i);
      continue;
    }
    if (tok(p, i)->kind == TokenKind::Group) {
      attr->form = Attribute::Form::List;
      attr->list = at(p, i);
      i = next(p, i);
      if (eof(p, i)) continue;
    }
    return fail_at(p, i, "unexpected token");
  }
  return c;
}

// vis := ("pub" ("(" restriction ")")?)?
// restriction := "crate" | "self" | "super" | "in" path, alone in the parentheses
// In `pub (crate::T)`, a tuple field's type, the parentheses are not a
// restriction. An empty invisible group (a forwarded empty `$vis`) is no
// visibility and no token of the item, so that error ranges start at the
// keyword.
uint32_t parse_vis(const Parser& p, uint32_t c, Range& out) {
  uint32_t start = c;
  if (is_word(p, c, "pub")) {
    c = next(p, c);
    if (is_group(p, c, Delimiter::Parenthesis)) {
      uint32_t g = at(p, c);
      Parser in = enter(p, g);
      uint32_t rest = kFailed;
      if (is_word(in, g + 1, "crate") || is_word(in, g + 1, "self") ||
          is_word(in, g + 1, "super")) {
        rest = next(in, g + 1);
      } else if (is_word(in, g + 1, "in")) {
        // A path that does not parse is no restriction, and no error either.
        Failure scratch = p.fail;
        rest = skip_path(in, next(in, g + 1));
        p.fail = scratch;
      }
      if (rest != kFailed && eof(in, rest)) c = next(p, c);
    }
  } else if (c < p.end && is_invisible(p.t[c])) {
    Parser in = enter(p, c);
    if (eof(in, c + 1)) {
      out = Range{p.t[c].end, p.t[c].end};
      return p.t[c].end;
    }
  }
  out = Range{start, c};
  return c;
}

// name := identifier that is not a reserved word (raw identifiers allowed)
uint32_t parse_name(const Parser& p, uint32_t c, uint32_t& out) {
  const Token* t = tok(p, c);
  if (t == nullptr || t->kind != TokenKind::Ident || t->word != Word::Name) {
    return expected(p, c, "identifier");
  }
  out = take(p, c);
  return c;
}

// The first tree of something that prints its attributes, then its
// visibility, then the token `then`.
uint32_t first_tree(const Parser& p, const Attributes& attrs, Range vis, uint32_t then) {
  if (!attrs.empty()) return attrs[0].pound;
  if (!vis.empty()) return next_tree(Tokens{p.t, 0}, vis.begin, vis.end);
  return then;
}

// ---------------------------------------------------------------------------
// Generics

// bounds := (bound ("+" bound)* "+"?)?, each bound an extent. A bound is a
// plain trait bound, a constraint, unless it is a lifetime, `use<…>`, or a
// trait bound with a modifier but `?` before its path (`~const`, `const`,
// `async`, `!`), which is kept only as tokens.
uint32_t parse_bounds(const Parser& p, uint32_t c, Bounds& out) {
  for (;;) {
    uint32_t end;
    ZINTEL_TRY(end, extent(p, c, true));
    if (end == c) return c;
    Bound* bound = out.add(p.arena);
    if (bound == nullptr) return out_of_memory(p);
    bound->tokens = Range{c, end};
    bound->plus = kNone;
    bound->kind = Bound::Kind::Trait;
    if (is_lifetime(p, c)) {
      bound->kind = Bound::Kind::Lifetime;
    } else if (is_word(p, c, "use")) {
      bound->kind = Bound::Kind::PreciseCapture;
    } else {
      // A bound in parentheses is read inside them.
      const bool paren = is_group(p, c, Delimiter::Parenthesis);
      const Parser in = paren ? enter(p, at(p, c)) : p;
      uint32_t i = paren ? at(p, c) + 1 : c;
      if (is_word(in, i, "for")) ZINTEL_TRY(i, skip_binder(in, i));
      // `async` before the rest of a bound: `async Fn()`, `async ?Tr`. In
      // 2015 code it is also an identifier, there the first segment of the
      // trait's path (`T: async`, `T: async<U>`, `T: async + Send`).
      uint32_t n = is_word(in, i, "async") ? next(in, i) : kNone;
      if (is_punct(in, i, '~') || is_word(in, i, "const") || is_punct(in, i, '!') ||
          (n != kNone && (is_punct(in, n, '?') || is_punct(in, n, '!') || is_word(in, n, "for") ||
                          is_path_sep(in, n) || is_path_ident(in, n)))) {
        bound->kind = Bound::Kind::Verbatim;
      }
    }
    c = end;
    if (!is_punct(p, c, '+')) return c;
    bound->plus = take(p, c);
  }
}

// generics := ("<" (generic_param ("," generic_param)* ","?)? ">")?
// generic_param := attrs (lifetime (":" lifetime_bounds)?
//                        | "const" name ":" type ("=" default)?
//                        | name (":" bounds)? ("=" type)?)
// The implementation repeats no default, so a default is only read past.
uint32_t parse_generics(const Parser& p, uint32_t c, Generics& out) {
  out.lt = out.gt = kNone;
  if (!is_punct(p, c, '<')) return c;
  out.lt = take(p, c);
  while (!is_punct(p, c, '>')) {
    if (eof(p, c)) return expected(p, c, "`>`");
    GenericParam* param = out.params.add(p.arena);
    if (param == nullptr) return out_of_memory(p);
    param->const_token = param->colon = param->comma = kNone;
    ZINTEL_TRY(c, parse_attrs(p, c, param->attrs));
    if (is_lifetime(p, c)) {
      param->kind = GenericParam::Kind::Lifetime;
      param->name = at(p, c);
      param->lifetime.begin = c;
      c = next(p, next(p, c));
      param->lifetime.end = c;
      param->lifetime_bounds = Range{c, c};
      if (is_colon(p, c)) {
        param->colon = take(p, c);
        param->lifetime_bounds.begin = c;
        ZINTEL_TRY(c, extent(p, c, false));
        param->lifetime_bounds.end = c;
      }
    } else {
      const bool is_const = is_word(p, c, "const");
      if (is_const) {
        param->kind = GenericParam::Kind::Const;
        param->const_token = take(p, c);
      } else {
        param->kind = GenericParam::Kind::Type;
      }
      ZINTEL_TRY(c, parse_name(p, c, param->name));
      if (is_const && !is_colon(p, c)) return expected(p, c, "`:`");
      if (is_colon(p, c)) {
        param->colon = take(p, c);
        if (is_const) {
          param->type.begin = c;
          ZINTEL_TRY(c, skip_type(p, c, "type"));
          param->type.end = c;
        } else {
          ZINTEL_TRY(c, parse_bounds(p, c, param->bounds));
        }
      }
      if (is_punct(p, c, '=')) {
        c = next(p, c);
        // A const parameter's default may be a block.
        if (is_const && is_group(p, c, Delimiter::Brace)) {
          c = next(p, c);
        } else {
          ZINTEL_TRY(c, skip_type(p, c, is_const ? "expression" : "type"));
        }
      }
    }
    if (is_punct(p, c, ',')) {
      param->comma = take(p, c);
    } else if (!is_punct(p, c, '>')) {
      return expected(p, c, "`,` or `>`");
    }
  }
  out.gt = take(p, c);
  return c;
}

// where_clause := ("where" (where_predicate ("," where_predicate)* ","?)?)?,
// ended by the body or the end of the item
// where_predicate := attrs lifetime ":" lifetime_bounds | attrs binder? type ":" bounds
uint32_t parse_where(const Parser& p, uint32_t c, Generics& out) {
  out.where_token = kNone;
  if (!is_word(p, c, "where")) return c;
  out.where_token = take(p, c);
  while (!eof(p, c) && !is_punct(p, c, ';') && !is_group(p, c, Delimiter::Brace)) {
    WherePredicate* predicate = out.predicates.add(p.arena);
    if (predicate == nullptr) return out_of_memory(p);
    predicate->bounded_ident = predicate->comma = kNone;
    const uint32_t start = c;
    ZINTEL_TRY(c, parse_attrs(p, c, predicate->attrs));
    const bool lifetime = is_lifetime(p, c);
    if (lifetime) {
      predicate->kind = WherePredicate::Kind::Lifetime;
      c = next(p, next(p, c));
    } else {
      predicate->kind = WherePredicate::Kind::Type;
      predicate->binder = Range{c, c};
      if (is_word(p, c, "for")) ZINTEL_TRY(c, skip_binder(p, c));
      predicate->binder.end = c;
      // The bounded type may be a trait object with `+` (`dyn A + Send: B`):
      // the `:` after it ends it.
      predicate->bounded_type.begin = c;
      ZINTEL_TRY(c, skip_type(p, c, "type"));
      predicate->bounded_type.end = c;
      // The bounded type's identifier when it is a path's lone segment.
      uint32_t i = at(p, predicate->bounded_type.begin);
      Parser in = p;
      in.end = c;
      if (is_path_ident(p, i) && eof(in, p.t[i].end)) predicate->bounded_ident = i;
    }
    if (!is_colon(p, c)) return expected(p, c, "`:`");
    predicate->colon = take(p, c);
    if (lifetime) {
      ZINTEL_TRY(c, extent(p, c, false));
      predicate->tokens = Range{start, c};
    } else {
      ZINTEL_TRY(c, parse_bounds(p, c, predicate->bounds));
    }
    if (!is_punct(p, c, ',')) break;
    predicate->comma = take(p, c);
  }
  return c;
}

// ---------------------------------------------------------------------------
// Fields and variants

// fields := "{" (field ("," field)* ","?)? "}" | "(" (field ("," field)* ","?)? ")"
// field := attrs vis (name ":")? type, the name only in braces
uint32_t parse_fields(const Parser& outer, uint32_t c, Fields& out) {
  uint32_t g = at(outer, c);
  const bool named = outer.t[g].bits == static_cast<uint8_t>(Delimiter::Brace);
  out.kind = named ? Fields::Kind::Named : Fields::Kind::Unnamed;
  Parser p = enter(outer, g);
  c = g + 1;
  while (!eof(p, c)) {
    Field* field = out.fields.add(p.arena);
    if (field == nullptr) return out_of_memory(p);
    field->name = kNone;
    Attributes attrs{};
    Range vis;
    ZINTEL_TRY(c, parse_attrs(p, c, attrs));
    ZINTEL_TRY(c, parse_vis(p, c, vis));
    if (named) {
      ZINTEL_TRY(c, parse_name(p, c, field->name));
      if (!is_colon(p, c)) return expected(p, c, "`:`");
      c = next(p, c);
    }
    ZINTEL_TRY(c, skip_type(p, c, "type"));
    if (eof(p, c)) break;
    if (!is_punct(p, c, ',')) return expected(p, c, "`,`");
    c = next(p, c);
  }
  return outer.t[g].end;
}

// discriminant := expression, up to the next `,` outside groups and outside
// generic arguments. Angle brackets are generic arguments after `::` (a
// turbofish), in a type after `as`, and in a qualified path `<T as Tr>::X`
// that starts an operand; elsewhere `<` and `>` are operators. A forwarded
// fragment (an invisible group) is one operand, whatever it holds.
uint32_t skip_discriminant(const Parser& p, uint32_t c) {
  uint32_t start = c;
  bool operand = true;  // the next token starts an operand
  while (!eof(p, c) && !is_punct(p, c, ',')) {
    if (is_invisible(p.t[c])) {
      c = p.t[c].end;
      operand = false;
      continue;
    }
    const Token* t = tok(p, c);
    if (is_path_sep(p, c) && is_punct(p, next(p, next(p, c)), '<')) {
      ZINTEL_TRY(c, skip_angles(p, next(p, next(p, c))));
      operand = false;
    } else if (t->kind == TokenKind::Ident && t->bits == 0 && t->text == "as") {
      ZINTEL_TRY(c, skip_type(p, next(p, c), "type"));
      operand = false;
    } else if (operand && is_punct(p, c, '<')) {
      ZINTEL_TRY(c, skip_angles(p, c));
      operand = false;
    } else {
      // An operand follows a complete operator: an alone punctuation
      // character (in `1 << 2` the first `<` is joint, the second alone).
      operand = t->kind == TokenKind::Punct && t->bits == 0;
      c = next(p, c);
    }
  }
  if (c == start) return expected(p, c, "expression");
  return c;
}

// ---------------------------------------------------------------------------
// The item

// item := attrs vis ("struct" | "enum" | "union") name generics body
// body := fields_in_parens where_clause? ";" (a struct)
//       | where_clause? (variants | fields_in_braces | ";" (a struct))
// variants := "{" (variant ("," variant)* ","?)? "}"
// variant := attrs vis name fields? ("=" discriminant)?
uint32_t parse_item(const Parser& p, uint32_t c, Item& out) {
  out.fields.kind = Fields::Kind::Unit;
  Range vis;
  ZINTEL_TRY(c, parse_attrs(p, c, out.attrs));
  ZINTEL_TRY(c, parse_vis(p, c, vis));
  if (is_word(p, c, "struct")) {
    out.kind = Item::Kind::Struct;
  } else if (is_word(p, c, "enum")) {
    out.kind = Item::Kind::Enum;
  } else if (is_word(p, c, "union")) {
    out.kind = Item::Kind::Union;
  } else {
    return expected(p, c, "one of: `struct`, `enum`, `union`");
  }
  out.first = first_tree(p, out.attrs, vis, at(p, c));
  ZINTEL_TRY(c, parse_name(p, next(p, c), out.name));
  ZINTEL_TRY(c, parse_generics(p, c, out.generics));
  const bool is_struct = out.kind == Item::Kind::Struct;
  if (is_struct && is_group(p, c, Delimiter::Parenthesis)) {
    ZINTEL_TRY(c, parse_fields(p, c, out.fields));
    ZINTEL_TRY(c, parse_where(p, c, out.generics));
    if (!is_punct(p, c, ';')) return expected(p, c, "`;`");
    out.last = take(p, c);
    return c;
  }
  ZINTEL_TRY(c, parse_where(p, c, out.generics));
  if (out.kind == Item::Kind::Enum) {
    if (!is_group(p, c, Delimiter::Brace)) return expected(p, c, "`{`");
    const uint32_t brace = out.last = at(p, c);
    const Tokens all{p.t, 0};
    Parser in = enter(p, brace);
    for (c = brace + 1; !eof(in, c);) {
      Variant* variant = out.variants.add(p.arena);
      if (variant == nullptr) return out_of_memory(p);
      ZINTEL_TRY(c, parse_attrs(in, c, variant->attrs));
      ZINTEL_TRY(c, parse_vis(in, c, vis));
      ZINTEL_TRY(c, parse_name(in, c, variant->name));
      variant->first = first_tree(in, variant->attrs, vis, variant->name);
      variant->last = variant->name;
      variant->fields.kind = Fields::Kind::Unit;
      if (is_group(in, c, Delimiter::Brace) || is_group(in, c, Delimiter::Parenthesis)) {
        variant->last = at(in, c);
        ZINTEL_TRY(c, parse_fields(in, c, variant->fields));
      }
      if (is_punct(in, c, '=')) {
        const uint32_t begin = next(in, c);
        ZINTEL_TRY(c, skip_discriminant(in, begin));
        // The discriminant's last tree as it prints.
        for (uint32_t i = next_tree(all, begin, c); i < c; i = next_tree(all, p.t[i].end, c)) {
          variant->last = i;
        }
      }
      if (eof(in, c)) break;
      if (!is_punct(in, c, ',')) return expected(in, c, "`,`");
      c = next(in, c);
    }
    return p.t[brace].end;
  }
  if (is_group(p, c, Delimiter::Brace)) {
    out.last = at(p, c);
    return parse_fields(p, c, out.fields);
  }
  if (!is_struct) return expected(p, c, "`{`");
  if (is_punct(p, c, ';')) {
    out.last = take(p, c);
    return c;
  }
  if (out.generics.where_token != kNone) return expected(p, c, "`{` or `;`");
  return expected(p, c, "one of: `where`, `{`, `(`, `;`");
}

#undef ZINTEL_TRY

}  // namespace

bool parse(Tokens tokens, Arena& arena, Item& out, Failure& fail) {
  out = Item{};
  Parser p{tokens.data, arena, fail, tokens.size, kNone};
  uint32_t rest = parse_item(p, 0, out);
  if (rest == kFailed) return false;
  if (!eof(p, rest)) return fail_at(p, rest, "unexpected token") != kFailed;
  return true;
}

bool string_argument(Tokens tokens, const Attribute& attr, Arena& arena, uint32_t& literal,
                     Failure& fail) {
  Parser outer{tokens.data, arena, fail, tokens.size, kNone};
  if (attr.form != Attribute::Form::List) {
    // The path as the user reads it: its `::`-separated identifiers, without
    // generic arguments; at most two parts for each of its tokens.
    Str* parts = arena.alloc<Str>(2 * (attr.path.end - attr.path.begin) + 2);
    if (parts == nullptr) return fail_internal(fail, str("out of memory"));
    uint32_t n = 0;
    parts[n++] =
        str(attr.form == Attribute::Form::Path ? "expected attribute arguments in parentheses: #["
                                               : "expected parentheses: #[");
    Parser p = enter(outer, attr.brackets);
    for (uint32_t c = at(p, attr.path.begin); c < attr.path.end; c = at(p, c)) {
      const Token& t = tokens.data[c];
      if (t.kind == TokenKind::Ident) {
        if (t.bits != 0) parts[n++] = str("r#");
        parts[n++] = t.text;
      } else if (is_punct(p, c, '<')) {
        c = skip_angles(p, c);
        continue;
      } else if (is_path_sep(p, c) && is_ident(p, next(p, next(p, c)))) {
        parts[n++] = str("::");
        c = next(p, c);
      }
      c = next(p, c);
    }
    parts[n++] = str("(...)]");
    Str text = arena.concat(parts, n);
    if (text.data == nullptr) return fail_internal(fail, str("out of memory"));
    Span span = Span::input(attr.brackets);
    return fail_error(fail, span, span, text);
  }
  // At the end of its content, the list reads as the list group's span.
  Parser p = enter(outer, attr.list);
  uint32_t c = attr.list + 1;
  // A string literal, plain (`"…"`) or raw (`r"…"`, `r#"…"#`).
  const Token* t = tok(p, c);
  Str s = t != nullptr && t->kind == TokenKind::Literal ? t->text : Str{"", 0};
  if (!(s.size != 0 && s[0] == '"') &&
      !(s.size >= 2 && s[0] == 'r' && (s[1] == '"' || s[1] == '#'))) {
    return expected(p, c, "string literal") != kFailed;
  }
  literal = at(p, c);
  if (!eof(p, next(p, c))) return fail_at(p, next(p, c), "unexpected token") != kFailed;
  return true;
}

uint32_t next_tree(Tokens tokens, uint32_t at, uint32_t end) {
  while (at < end && tokens.data[at].end > end) ++at;
  return at;
}

bool Attribute::path_is(Tokens tokens, const char* name) const {
  uint32_t found = kNone;
  for (uint32_t i = path.begin; i < path.end; ++i) {
    if (is_invisible(tokens.data[i])) continue;
    if (found != kNone) return false;
    found = i;
  }
  if (found == kNone) return false;
  const Token& t = tokens.data[found];
  return t.kind == TokenKind::Ident && t.bits == 0 && t.text == name;
}

}  // namespace zintel
