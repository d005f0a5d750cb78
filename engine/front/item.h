// The parsed derive input: the struct, enum or union, as indices into the
// token array. Nothing is copied: a piece of syntax is the index of a token
// or a range of indices, and the derive copies what it prints from the
// array (each copy goes back to the compiler as a reference).
//
// Indices are raw positions in the array. The parser reads through
// invisible (None) groups, so a position may sit just before one; printing
// a range follows the rule of next_tree() below, which keeps an invisible
// group whole when the range covers it whole. Types, bounds, defaults,
// discriminants and attribute contents are kept as ranges only: the derive
// copies them and never looks inside.
#pragma once

#include <cstdint>

#include "base/arena.h"
#include "base/fail.h"
#include "front/tokens.h"

namespace zintel {

struct Range {
  uint32_t begin;
  uint32_t end;
  bool empty() const { return begin == end; }
};

// `#[…]`.
struct Attribute {
  enum class Form : uint8_t { Path, List, NameValue };
  uint32_t pound;     // `#`
  uint32_t brackets;  // the `[…]` group
  Range path;         // inside the brackets
  Form form;
  uint32_t list;           // List: the delimited group after the path
  uint32_t value_literal;  // NameValue: the value after `=` when it is one literal
                           // (seen through invisible groups), else kNone
  // The path is the plain identifier `name`: one segment, not raw, no
  // leading `::`, no generic arguments (seen through invisible groups).
  bool path_is(Tokens tokens, const char* name) const;
};
using Attributes = Vec<Attribute>;

struct Bound {
  enum class Kind : uint8_t { Trait, Lifetime, PreciseCapture, Verbatim };
  Kind kind;      // Trait only for a plain trait bound: `?Sized`, `for<'a> Fn(&'a u8)`
  Range tokens;   // the bound as written
  uint32_t plus;  // the `+` after it, or kNone
};
using Bounds = Vec<Bound>;

struct GenericParam {
  enum class Kind : uint8_t { Lifetime, Type, Const };
  Kind kind;
  Attributes attrs;
  uint32_t const_token;  // Const: `const`; else kNone
  // Lifetime: its `'`; Type and Const: the identifier.
  uint32_t name;
  Range lifetime;         // Lifetime: the `'` and the identifier as written
  uint32_t colon;         // or kNone
  Range lifetime_bounds;  // Lifetime: what follows the colon, as written
  Bounds bounds;          // Type: the bounds after the colon
  Range type;             // Const: its type
  uint32_t comma;         // the `,` after the parameter, or kNone
};

struct WherePredicate {
  enum class Kind : uint8_t { Lifetime, Type };
  Kind kind;
  Range tokens;            // Lifetime: the whole predicate as written, attributes included
  Attributes attrs;        // Type
  Range binder;            // Type: `for<…>`, or empty
  Range bounded_type;      // Type
  uint32_t bounded_ident;  // Type: the bounded type when it is one identifier
                           // (a one-segment path, seen through invisible groups), else kNone
  uint32_t colon;          // Type
  Bounds bounds;           // Type: may be empty, or end with a `+`
  uint32_t comma;          // or kNone
};

struct Generics {
  uint32_t lt;  // `<`, or kNone when the item has no parameter list
  Vec<GenericParam> params;
  uint32_t gt;           // `>`, or kNone
  uint32_t where_token;  // `where`, or kNone
  Vec<WherePredicate> predicates;
};

// What the derive binds a field by: a named field's identifier (kNone for a
// tuple field, which is bound by its position).
struct Field {
  uint32_t name;
};

struct Fields {
  enum class Kind : uint8_t { Named, Unnamed, Unit };
  Kind kind;
  Vec<Field> fields;
};

struct Variant {
  Attributes attrs;
  uint32_t name;
  Fields fields;
  // The first and last tree of the variant as it prints back (an invisible
  // group that is kept whole is one tree): the span of an error over it.
  uint32_t first;
  uint32_t last;
};

struct Item {
  enum class Kind : uint8_t { Struct, Enum, Union };
  Kind kind;
  Attributes attrs;
  uint32_t name;
  Generics generics;
  Fields fields;          // Struct and Union (a union's are named)
  Vec<Variant> variants;  // Enum
  // As Variant's: the first and last tree of the whole item.
  uint32_t first;
  uint32_t last;
};

// Parses `tokens` as exactly one struct, enum or union item. On failure,
// `fail` is a compile error (kind Error) at the offending token, with the
// old parser's messages, or Internal when the arena runs out.
bool parse(Tokens tokens, Arena& arena, Item& out, Failure& fail);

// The argument of `#[name(…)]` (any delimiter) when it is exactly one string
// literal, plain or raw: its index. Else false, and `fail` is the compile
// error that says why ("expected string literal", "unexpected token", or
// for the other forms "expected parentheses: #[path(...)]" and "expected
// attribute arguments in parentheses: #[path(...)]" at the brackets).
bool string_argument(Tokens tokens, const Attribute& attr, Arena& arena, uint32_t& literal,
                     Failure& fail);

// The next tree to print of the range ending at `end`, from position `at`:
// at itself, or past the opening of an invisible group that goes on past
// `end` (a partly covered group prints as the part it covers). Returns `end`
// when none is left. A group is printed whole: the next call takes the
// position of its token's `end`.
uint32_t next_tree(Tokens tokens, uint32_t at, uint32_t end);

}  // namespace zintel
