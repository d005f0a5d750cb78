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

// Angle brackets nest no deeper than this: the bound the recursive grammar
// had on its levels, kept.
constexpr uint32_t kMaxNesting = 20000;

// The scope being read, the tokens up to `end`: the content of the group
// `owner` (kNone: the whole input); and `c`, the position read next. A rule
// moves `c` past what it reads, and returns false with `fail` filled when
// it fails.
struct Parser {
  const Token* t;
  Arena& arena;
  Failure& fail;
  uint32_t end;
  uint32_t owner;
  uint32_t c;
};

// The content of the group at index `group`, from its first token.
Parser enter(const Parser& p, uint32_t group) {
  return Parser{p.t, p.arena, p.fail, p.t[group].end, group, group + 1};
}

// The token read next, or null at the end of the scope. Every test of a
// token starts here, so it asks nothing else. (The test is written out: at
// -O0 a call to is_invisible would be made for every token read.)
const Token* tok(const Parser& p) {
  for (uint32_t i = p.c; i < p.end; ++i) {
    const Token& t = p.t[i];
    if (t.bits != kInvisibleBits) return &t;
  }
  return nullptr;
}

// The index of the token read next, or p.end at the end of the scope.
uint32_t at(const Parser& p) {
  const Token* t = tok(p);
  return t != nullptr ? static_cast<uint32_t>(t - p.t) : p.end;
}

bool eof(const Parser& p) { return tok(p) == nullptr; }

// Past the token read next (a group whole). Not at the end.
void step(Parser& p) { p.c = tok(p)->end; }

// The index of the token read next, and past it. Not at the end.
uint32_t take(Parser& p) {
  const Token* t = tok(p);
  p.c = t->end;
  return static_cast<uint32_t>(t - p.t);
}

bool is_punct(const Parser& p, char ch) {
  const Token* t = tok(p);
  return t != nullptr && t->kind == TokenKind::Punct && t->text.data[0] == ch;
}

// `first` joint with a following `second`: the start of `::`, `->`.
bool is_pair(const Parser& p, char first, char second) {
  const Token* t = tok(p);
  if (t == nullptr || t->kind != TokenKind::Punct || t->text.data[0] != first || t->bits == 0) {
    return false;
  }
  Parser after = p;
  after.c = t->end;
  return is_punct(after, second);
}

bool is_path_sep(const Parser& p) { return is_pair(p, ':', ':'); }
// A `:` on its own, not the start of `::`.
bool is_colon(const Parser& p) { return is_punct(p, ':') && !is_path_sep(p); }

bool is_word(const Parser& p, const char* word) {
  const Token* t = tok(p);
  return t != nullptr && t->kind == TokenKind::Ident && t->bits == 0 && t->text == word;
}

bool is_group(const Parser& p, Delimiter d) {
  const Token* t = tok(p);
  return t != nullptr && t->kind == TokenKind::Group && t->bits == static_cast<uint8_t>(d);
}

bool is_ident(const Parser& p) {
  const Token* t = tok(p);
  return t != nullptr && t->kind == TokenKind::Ident;
}

// An identifier that can be a segment of a type or expression path.
bool is_path_ident(const Parser& p) {
  const Token* t = tok(p);
  return t != nullptr && t->kind == TokenKind::Ident && t->word != Word::Reserved;
}

// A `'` and the identifier after it.
bool is_lifetime(const Parser& p) {
  if (!is_punct(p, '\'')) return false;
  Parser after = p;
  step(after);
  return is_ident(after);
}

// ---------------------------------------------------------------------------
// Failing

ZINTEL_COLD bool out_of_memory(const Parser& p) {
  return fail_internal(p.fail, str("out of memory"));
}

// The span of the token read next, or at the end of the scope the span of
// the group it is the content of (the call site for the whole input).
Span span_of(const Parser& p) {
  const uint32_t i = at(p);
  if (i < p.end) return Span::input(i);
  return p.owner == kNone ? Span::call_site() : Span::input(p.owner);
}

ZINTEL_COLD bool fail_at(const Parser& p, const char* text) {
  Span span = span_of(p);
  return fail_error(p.fail, span, span, str(text));
}

// "expected X" at the token read next, or "unexpected end of input,
// expected X" at the end of the enclosing group.
ZINTEL_COLD bool expected(const Parser& p, const char* what) {
  Str parts[] = {str(eof(p) ? "unexpected end of input, expected " : "expected "), str(what)};
  Str text = p.arena.concat(parts, 2);
  if (text.data == nullptr) return out_of_memory(p);
  Span span = span_of(p);
  return fail_error(p.fail, span, span, text);
}

// ---------------------------------------------------------------------------
// Extents

// From the `<` read next to past its `>`. Inside, everything is arguments:
// the `>` of `->` closes nothing, and the compiler hands `>>` over as two.
bool skip_angles(Parser& p) {
  uint32_t depth = 0;
  for (;;) {
    const Token* t = tok(p);
    if (t == nullptr) return expected(p, "`>`");
    if (t->kind == TokenKind::Punct) {
      char ch = t->text.data[0];
      if (ch == '<') {
        if (++depth > kMaxNesting) return fail_at(p, "nested too deeply");
      } else if (ch == '>') {
        if (--depth == 0) {
          step(p);
          return true;
        }
      } else if (is_pair(p, '-', '>')) {
        step(p);
      }
    }
    step(p);
  }
}

// From the `for` read next to past its `<…>`.
bool skip_binder(Parser& p) {
  step(p);
  if (!is_punct(p, '<')) return expected(p, "`<`");
  return skip_angles(p);
}

// The extent of a type, a bound, a default or a lifetime's bounds: up to
// the first token outside its angle brackets that none holds there, `,`,
// `;`, `=`, a lone `:`, an unmatched `>` or a `{…}` that is not a macro's
// (`m!{…}` is a type), and for a bound also `+`. The tokens inside are not
// checked: the compiler hands a derive only what it has parsed.
bool extent(Parser& p, bool bound) {
  bool bang = false;  // the token before was a `!`
  for (;;) {
    const Token* t = tok(p);
    if (t == nullptr) return true;
    if (t->kind == TokenKind::Punct) {
      char ch = t->text.data[0];
      bang = ch == '!';
      if (ch == '<') {
        if (!skip_angles(p)) return false;
        continue;
      }
      if (is_path_sep(p) || is_pair(p, '-', '>')) {
        step(p);
      } else if (ch == ',' || ch == ';' || ch == '=' || ch == ':' || ch == '>' ||
                 (bound && ch == '+')) {
        return true;
      }
    } else {
      if (t->kind == TokenKind::Group && t->bits == static_cast<uint8_t>(Delimiter::Brace) &&
          !bang) {
        return true;
      }
      bang = false;
    }
    step(p);
  }
}

// A type (or an expression, as `what` says), which may not be empty.
bool skip_type(Parser& p, const char* what) {
  const uint32_t start = p.c;
  if (!extent(p, false)) return false;
  return p.c != start || expected(p, what);
}

// ---------------------------------------------------------------------------
// Attributes, visibility, names

// path := "::"? segment ("::" segment)*, segment := identifier ("::"? "<" … ">")?
bool skip_path(Parser& p) {
  for (bool first = true;; first = false) {
    if (is_path_sep(p)) {
      step(p);
      step(p);
    } else if (!first) {
      return true;
    }
    if (!is_ident(p)) return expected(p, "identifier");
    step(p);
    if (is_path_sep(p)) {
      Parser after = p;
      step(after);
      step(after);
      if (is_punct(after, '<')) {
        p.c = after.c;
        if (!skip_angles(p)) return false;
      }
    } else if (!is_punct(p, '<')) {
      return true;
    } else if (!skip_angles(p)) {
      return false;
    }
  }
}

// attrs := ("#" "[" meta "]")*, meta := path ("=" value | delimited_group)?
bool parse_attrs(Parser& p, Attributes& out) {
  while (is_punct(p, '#')) {
    Attribute* attr = out.add(p.arena);
    if (attr == nullptr) return out_of_memory(p);
    attr->pound = take(p);
    if (!is_group(p, Delimiter::Bracket)) {
      if (is_punct(p, '!')) return fail_at(p, "inner attributes are not allowed here");
      return expected(p, "`[`");
    }
    const uint32_t g = attr->brackets = take(p);
    Parser in = enter(p, g);
    if (!skip_path(in)) return false;
    attr->path = Range{g + 1, in.c};
    attr->list = attr->value_literal = kNone;
    attr->form = Attribute::Form::Path;
    const Token* t = tok(in);
    if (t == nullptr) continue;
    if (t->kind == TokenKind::Punct && t->text.data[0] == '=') {
      in.c = t->end;
      t = tok(in);
      if (t == nullptr) return expected(in, "expression");
      attr->form = Attribute::Form::NameValue;
      const uint32_t value = take(in);
      if (t->kind == TokenKind::Literal && eof(in)) attr->value_literal = value;
      continue;
    }
    if (t->kind == TokenKind::Group) {
      attr->form = Attribute::Form::List;
      attr->list = take(in);
      if (eof(in)) continue;
    }
    return fail_at(in, "unexpected token");
  }
  return true;
}

// vis := ("pub" ("(" restriction ")")?)?
// restriction := "crate" | "self" | "super" | "in" path, alone in the parentheses
// In `pub (crate::T)`, a tuple field's type, the parentheses are not a
// restriction. An empty invisible group (a forwarded empty `$vis`) is no
// visibility and no token of the item, so that error ranges start at the
// keyword.
Range parse_vis(Parser& p) {
  const uint32_t start = p.c;
  if (is_word(p, "pub")) {
    step(p);
    if (is_group(p, Delimiter::Parenthesis)) {
      Parser in = enter(p, at(p));
      bool restriction = false;
      if (is_word(in, "crate") || is_word(in, "self") || is_word(in, "super")) {
        step(in);
        restriction = true;
      } else if (is_word(in, "in")) {
        // A path that does not parse is no restriction, and no error either.
        step(in);
        Failure scratch = p.fail;
        restriction = skip_path(in);
        p.fail = scratch;
      }
      if (restriction && eof(in)) step(p);
    }
  } else if (p.c < p.end && p.t[p.c].bits == kInvisibleBits) {
    Parser in = enter(p, p.c);
    if (eof(in)) {
      p.c = in.end;
      return Range{p.c, p.c};
    }
  }
  return Range{start, p.c};
}

// name := identifier that is not a reserved word (raw identifiers allowed)
bool parse_name(Parser& p, uint32_t& out) {
  const Token* t = tok(p);
  if (t == nullptr || t->kind != TokenKind::Ident || t->word != Word::Name) {
    return expected(p, "identifier");
  }
  out = take(p);
  return true;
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
bool parse_bounds(Parser& p, Bounds& out) {
  for (;;) {
    const Parser start = p;
    if (!extent(p, true)) return false;
    if (p.c == start.c) return true;
    Bound* bound = out.add(p.arena);
    if (bound == nullptr) return out_of_memory(p);
    bound->tokens = Range{start.c, p.c};
    bound->plus = kNone;
    bound->kind = Bound::Kind::Trait;
    if (is_lifetime(start)) {
      bound->kind = Bound::Kind::Lifetime;
    } else if (is_word(start, "use")) {
      bound->kind = Bound::Kind::PreciseCapture;
    } else {
      // A bound in parentheses is read inside them.
      Parser in = is_group(start, Delimiter::Parenthesis) ? enter(start, at(start)) : start;
      if (is_word(in, "for") && !skip_binder(in)) return false;
      // `async` before the rest of a bound: `async Fn()`, `async ?Tr`. In
      // 2015 code it is also an identifier, there the first segment of the
      // trait's path (`T: async`, `T: async<U>`, `T: async + Send`).
      const bool async = is_word(in, "async");
      Parser after = in;
      if (async) step(after);
      if (is_punct(in, '~') || is_word(in, "const") || is_punct(in, '!') ||
          (async && (is_punct(after, '?') || is_punct(after, '!') || is_word(after, "for") ||
                     is_path_sep(after) || is_path_ident(after)))) {
        bound->kind = Bound::Kind::Verbatim;
      }
    }
    if (!is_punct(p, '+')) return true;
    bound->plus = take(p);
  }
}

// generics := ("<" (generic_param ("," generic_param)* ","?)? ">")?
// generic_param := attrs (lifetime (":" lifetime_bounds)?
//                        | "const" name ":" type ("=" default)?
//                        | name (":" bounds)? ("=" type)?)
// The implementation repeats no default, so a default is only read past.
bool parse_generics(Parser& p, Generics& out) {
  out.lt = out.gt = kNone;
  if (!is_punct(p, '<')) return true;
  out.lt = take(p);
  while (!is_punct(p, '>')) {
    if (eof(p)) return expected(p, "`>`");
    GenericParam* param = out.params.add(p.arena);
    if (param == nullptr) return out_of_memory(p);
    param->const_token = param->colon = param->comma = kNone;
    if (!parse_attrs(p, param->attrs)) return false;
    if (is_lifetime(p)) {
      param->kind = GenericParam::Kind::Lifetime;
      param->name = at(p);
      param->lifetime.begin = p.c;
      step(p);
      step(p);
      param->lifetime.end = p.c;
      param->lifetime_bounds = Range{p.c, p.c};
      if (is_colon(p)) {
        param->colon = take(p);
        param->lifetime_bounds.begin = p.c;
        if (!extent(p, false)) return false;
        param->lifetime_bounds.end = p.c;
      }
    } else {
      const bool is_const = is_word(p, "const");
      if (is_const) {
        param->kind = GenericParam::Kind::Const;
        param->const_token = take(p);
      } else {
        param->kind = GenericParam::Kind::Type;
      }
      if (!parse_name(p, param->name)) return false;
      if (is_const && !is_colon(p)) return expected(p, "`:`");
      if (is_colon(p)) {
        param->colon = take(p);
        if (is_const) {
          param->type.begin = p.c;
          if (!skip_type(p, "type")) return false;
          param->type.end = p.c;
        } else if (!parse_bounds(p, param->bounds)) {
          return false;
        }
      }
      if (is_punct(p, '=')) {
        step(p);
        // A const parameter's default may be a block.
        if (is_const && is_group(p, Delimiter::Brace)) {
          step(p);
        } else if (!skip_type(p, is_const ? "expression" : "type")) {
          return false;
        }
      }
    }
    if (is_punct(p, ',')) {
      param->comma = take(p);
    } else if (!is_punct(p, '>')) {
      return expected(p, "`,` or `>`");
    }
  }
  out.gt = take(p);
  return true;
}

// where_clause := ("where" (where_predicate ("," where_predicate)* ","?)?)?,
// ended by the body or the end of the item
// where_predicate := attrs lifetime ":" lifetime_bounds | attrs binder? type ":" bounds
bool parse_where(Parser& p, Generics& out) {
  out.where_token = kNone;
  if (!is_word(p, "where")) return true;
  out.where_token = take(p);
  while (!eof(p) && !is_punct(p, ';') && !is_group(p, Delimiter::Brace)) {
    WherePredicate* predicate = out.predicates.add(p.arena);
    if (predicate == nullptr) return out_of_memory(p);
    predicate->bounded_ident = predicate->comma = kNone;
    const uint32_t start = p.c;
    if (!parse_attrs(p, predicate->attrs)) return false;
    const bool lifetime = is_lifetime(p);
    if (lifetime) {
      predicate->kind = WherePredicate::Kind::Lifetime;
      step(p);
      step(p);
    } else {
      predicate->kind = WherePredicate::Kind::Type;
      predicate->binder = Range{p.c, p.c};
      if (is_word(p, "for") && !skip_binder(p)) return false;
      predicate->binder.end = p.c;
      // The bounded type may be a trait object with `+` (`dyn A + Send: B`):
      // the `:` after it ends it.
      Parser bounded = p;
      if (!skip_type(p, "type")) return false;
      predicate->bounded_type = Range{bounded.c, p.c};
      // The bounded type's identifier when it is a path's lone segment.
      bounded.end = p.c;
      if (is_path_ident(bounded)) {
        const uint32_t ident = take(bounded);
        if (eof(bounded)) predicate->bounded_ident = ident;
      }
    }
    if (!is_colon(p)) return expected(p, "`:`");
    predicate->colon = take(p);
    if (lifetime) {
      if (!extent(p, false)) return false;
      predicate->tokens = Range{start, p.c};
    } else if (!parse_bounds(p, predicate->bounds)) {
      return false;
    }
    if (!is_punct(p, ',')) break;
    predicate->comma = take(p);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Fields and variants

// fields := "{" (field ("," field)* ","?)? "}" | "(" (field ("," field)* ","?)? ")"
// field := attrs vis (name ":")? type, the name only in braces
bool parse_fields(Parser& outer, Fields& out) {
  const uint32_t g = take(outer);
  const bool named = outer.t[g].bits == static_cast<uint8_t>(Delimiter::Brace);
  out.kind = named ? Fields::Kind::Named : Fields::Kind::Unnamed;
  Parser p = enter(outer, g);
  while (!eof(p)) {
    Field* field = out.fields.add(p.arena);
    if (field == nullptr) return out_of_memory(p);
    field->name = kNone;
    Attributes attrs{};
    if (!parse_attrs(p, attrs)) return false;
    parse_vis(p);
    if (named) {
      if (!parse_name(p, field->name)) return false;
      if (!is_colon(p)) return expected(p, "`:`");
      step(p);
    }
    if (!skip_type(p, "type")) return false;
    if (eof(p)) break;
    if (!is_punct(p, ',')) return expected(p, "`,`");
    step(p);
  }
  return true;
}

// discriminant := expression, up to the next `,` outside groups and outside
// generic arguments. Angle brackets are generic arguments where an operand
// starts: after `::` (a turbofish), in a qualified path `<T as Tr>::X`, and
// in a type after `as`; elsewhere `<` and `>` are operators. A forwarded
// fragment (an invisible group) is one operand, whatever it holds.
bool skip_discriminant(Parser& p) {
  const uint32_t start = p.c;
  bool operand = true;  // the next token starts an operand
  while (!eof(p) && !is_punct(p, ',')) {
    if (p.t[p.c].bits == kInvisibleBits) {
      p.c = p.t[p.c].end;
      operand = false;
      continue;
    }
    const Token* t = tok(p);
    if (is_path_sep(p)) {
      step(p);
      step(p);
      operand = true;
    } else if (t->kind == TokenKind::Ident && t->bits == 0 && t->text == "as") {
      step(p);
      if (!skip_type(p, "type")) return false;
      operand = false;
    } else if (operand && is_punct(p, '<')) {
      if (!skip_angles(p)) return false;
      operand = false;
    } else {
      // An operand follows a complete operator: an alone punctuation
      // character (in `1 << 2` the first `<` is joint, the second alone).
      operand = t->kind == TokenKind::Punct && t->bits == 0;
      step(p);
    }
  }
  return p.c != start || expected(p, "expression");
}

// ---------------------------------------------------------------------------
// The item

// item := attrs vis ("struct" | "enum" | "union") name generics body
// body := fields_in_parens where_clause? ";" (a struct)
//       | where_clause? (variants | fields_in_braces | ";" (a struct))
// variants := "{" (variant ("," variant)* ","?)? "}"
// variant := attrs vis name fields? ("=" discriminant)?
bool parse_item(Parser& p, Item& out) {
  out.fields.kind = Fields::Kind::Unit;
  if (!parse_attrs(p, out.attrs)) return false;
  Range vis = parse_vis(p);
  if (is_word(p, "struct")) {
    out.kind = Item::Kind::Struct;
  } else if (is_word(p, "enum")) {
    out.kind = Item::Kind::Enum;
  } else if (is_word(p, "union")) {
    out.kind = Item::Kind::Union;
  } else {
    return expected(p, "one of: `struct`, `enum`, `union`");
  }
  out.first = first_tree(p, out.attrs, vis, take(p));
  if (!parse_name(p, out.name) || !parse_generics(p, out.generics)) return false;
  const bool is_struct = out.kind == Item::Kind::Struct;
  if (is_struct && is_group(p, Delimiter::Parenthesis)) {
    if (!parse_fields(p, out.fields) || !parse_where(p, out.generics)) return false;
    if (!is_punct(p, ';')) return expected(p, "`;`");
    out.last = take(p);
    return true;
  }
  if (!parse_where(p, out.generics)) return false;
  if (out.kind == Item::Kind::Enum) {
    if (!is_group(p, Delimiter::Brace)) return expected(p, "`{`");
    const uint32_t brace = out.last = take(p);
    const Tokens all{p.t, 0};
    Parser in = enter(p, brace);
    while (!eof(in)) {
      Variant* variant = out.variants.add(p.arena);
      if (variant == nullptr) return out_of_memory(p);
      if (!parse_attrs(in, variant->attrs)) return false;
      vis = parse_vis(in);
      if (!parse_name(in, variant->name)) return false;
      variant->first = first_tree(in, variant->attrs, vis, variant->name);
      variant->last = variant->name;
      variant->fields.kind = Fields::Kind::Unit;
      if (is_group(in, Delimiter::Brace) || is_group(in, Delimiter::Parenthesis)) {
        variant->last = at(in);
        if (!parse_fields(in, variant->fields)) return false;
      }
      if (is_punct(in, '=')) {
        step(in);
        const uint32_t begin = in.c;
        if (!skip_discriminant(in)) return false;
        // The discriminant's last tree as it prints.
        for (uint32_t i = next_tree(all, begin, in.c); i < in.c;
             i = next_tree(all, p.t[i].end, in.c)) {
          variant->last = i;
        }
      }
      if (eof(in)) break;
      if (!is_punct(in, ',')) return expected(in, "`,`");
      step(in);
    }
    return true;
  }
  if (is_group(p, Delimiter::Brace)) {
    out.last = at(p);
    return parse_fields(p, out.fields);
  }
  if (!is_struct) return expected(p, "`{`");
  if (is_punct(p, ';')) {
    out.last = take(p);
    return true;
  }
  if (out.generics.where_token != kNone) return expected(p, "`{` or `;`");
  return expected(p, "one of: `where`, `{`, `(`, `;`");
}

}  // namespace

bool parse(Tokens tokens, Arena& arena, Item& out, Failure& fail) {
  out = Item{};
  Parser p{tokens.data, arena, fail, tokens.size, kNone, 0};
  if (!parse_item(p, out)) return false;
  return eof(p) || fail_at(p, "unexpected token");
}

bool string_argument(Tokens tokens, const Attribute& attr, Arena& arena, uint32_t& literal,
                     Failure& fail) {
  Parser outer{tokens.data, arena, fail, tokens.size, kNone, 0};
  if (attr.form != Attribute::Form::List) {
    // The path as the user reads it: its identifiers, each written after
    // the `::` that leads to it, without generic arguments; at most two
    // parts for each of its tokens.
    Str* parts = arena.alloc<Str>(2 * (attr.path.end - attr.path.begin) + 2);
    if (parts == nullptr) return out_of_memory(outer);
    uint32_t n = 0;
    parts[n++] =
        str(attr.form == Attribute::Form::Path ? "expected attribute arguments in parentheses: #["
                                               : "expected parentheses: #[");
    Parser p = enter(outer, attr.brackets);
    p.end = attr.path.end;
    bool sep = false;
    while (!eof(p)) {
      const Token* t = tok(p);
      if (t->kind == TokenKind::Ident) {
        if (sep) parts[n++] = str("::");
        if (t->bits != 0) parts[n++] = str("r#");
        parts[n++] = t->text;
        sep = false;
      } else if (is_punct(p, '<')) {
        // Generic arguments, which parsed with the path.
        skip_angles(p);
        sep = false;
        continue;
      } else if (is_path_sep(p)) {
        step(p);
        sep = true;
      }
      step(p);
    }
    parts[n++] = str("(...)]");
    Str text = arena.concat(parts, n);
    if (text.data == nullptr) return out_of_memory(outer);
    Span span = Span::input(attr.brackets);
    return fail_error(fail, span, span, text);
  }
  // At the end of its content, the list reads as the list group's span.
  Parser p = enter(outer, attr.list);
  // A string literal, plain (`"…"`) or raw (`r"…"`, `r#"…"#`).
  const Token* t = tok(p);
  const Str s = t != nullptr && t->kind == TokenKind::Literal ? t->text : Str{"", 0};
  const char* c = s.data;
  if (!(s.size != 0 && c[0] == '"') &&
      !(s.size >= 2 && c[0] == 'r' && (c[1] == '"' || c[1] == '#'))) {
    return expected(p, "string literal");
  }
  literal = take(p);
  return eof(p) || fail_at(p, "unexpected token");
}

uint32_t next_tree(Tokens tokens, uint32_t at, uint32_t end) {
  while (at < end && tokens.data[at].end > end) ++at;
  return at;
}

bool Attribute::path_is(Tokens tokens, const char* name) const {
  uint32_t found = kNone;
  for (uint32_t i = path.begin; i < path.end; ++i) {
    if (tokens.data[i].bits == kInvisibleBits) continue;
    if (found != kNone) return false;
    found = i;
  }
  if (found == kNone) return false;
  const Token& t = tokens.data[found];
  return t.kind == TokenKind::Ident && t.bits == 0 && t.text == name;
}

}  // namespace zintel
