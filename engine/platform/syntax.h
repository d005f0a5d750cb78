// Syntax tree of a derive input: the struct, enum or union a derive is
// attached to.
//
// Nodes keep the tokens they were parsed from (copies, origin kept), so that
// printing a node gives back exactly what the user wrote. Where the parser
// saw through an invisible (none-delimited) group, the node keeps the group
// itself for printing and the parsed view of its content for reading.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/token.h"

namespace zintel::syntax {

// A node's destructor is defined once, in syntax.cpp, rather than in every
// unit that drops a tree, where it would instantiate the destruction of each
// vector and optional the node holds. Declaring it takes away the implicit
// moves and the default constructor, so the node asks for them again.
#define ZINTEL_SYNTAX_NODE(Node)              \
  Node() = default;                           \
  Node(const Node&) = default;                \
  Node(Node&&) noexcept = default;            \
  Node& operator=(const Node&) = default;     \
  Node& operator=(Node&&) noexcept = default; \
  ~Node()

// An ordered list of values, each but the last followed by a separator; the
// last may carry one too (a trailing separator).
template <class T, class P = Punct>
struct Punctuated {
  struct Pair {
    T value;
    std::optional<P> punct;
  };
  std::vector<Pair> pairs;

  bool empty() const { return pairs.empty(); }
  size_t size() const { return pairs.size(); }
  bool trailing_punct() const { return !pairs.empty() && pairs.back().punct.has_value(); }
  void push_value(T value) { pairs.push_back(Pair{std::move(value), std::nullopt}); }
  // A value added at the end, to be filled in where it lies.
  T& emplace_value() { return pairs.emplace_back().value; }
  void push_punct(P punct) { pairs.back().punct = std::move(punct); }
};

// `::`: two puncts, the first joint, each with its own span.
struct PathSep {
  Punct first;
  Punct second;
};

// An identifier with its generic arguments as written: nothing, `<…>` (with
// an optional leading `::`), or `(…) -> …`.
struct PathSegment {
  ZINTEL_SYNTAX_NODE(PathSegment);

  Ident ident;
  TokenStream arguments;
};

struct Path {
  ZINTEL_SYNTAX_NODE(Path);

  std::optional<PathSep> leading;
  Punctuated<PathSegment, PathSep> segments;
};

// A type, kept as its tokens. `ident` is set for a single-identifier path
// type (no `<X as Tr>::` prefix, no leading `::`, one segment, no generic
// arguments), also when the type sits inside invisible groups.
struct Type {
  ZINTEL_SYNTAX_NODE(Type);

  TokenStream tokens;
  std::optional<Ident> ident;
};

// `#[…]`. `pound` and `brackets` are the attribute as written, printed back
// unchanged; the rest is the parsed view of the bracket's content, read
// through invisible groups.
struct Attribute {
  ZINTEL_SYNTAX_NODE(Attribute);

  enum class Form { Path, List, NameValue };

  Punct pound;
  Group brackets;

  Path path;
  Form form = Form::Path;
  // List form: the delimiter group (its own delimiter and inner tokens).
  std::optional<Group> list;
  // Name-value form: the value's tokens after `=`, and, when the value is a
  // single literal (possibly inside invisible groups), that literal.
  TokenStream value;
  std::optional<Literal> value_literal;

  // The path is exactly the plain identifier `name`: no leading `::`, one
  // segment, no generic arguments.
  bool path_is(std::string_view name) const;
};

using Attributes = std::vector<Attribute>;

// A bound in a bound list, printed from `tokens` (as written; an invisible
// group around a bound is kept whole). Only trait bounds are constraints.
struct TypeParamBound {
  ZINTEL_SYNTAX_NODE(TypeParamBound);

  enum class Kind { Trait, Lifetime, PreciseCapture, Verbatim };
  Kind kind = Kind::Verbatim;
  TokenStream tokens;
};

using Bounds = Punctuated<TypeParamBound>;  // `+` separators

// `'a: 'b + 'c`, with its attributes.
struct LifetimeParam {
  ZINTEL_SYNTAX_NODE(LifetimeParam);

  Attributes attrs;
  TokenStream lifetime;  // `'` (joint) and the identifier
  std::optional<Punct> colon;
  TokenStream bounds;  // the lifetimes and `+`s after the colon, as written
};

// `T: Bound + Other = Default`.
struct TypeParam {
  ZINTEL_SYNTAX_NODE(TypeParam);

  Attributes attrs;
  Ident ident;
  std::optional<Punct> colon;
  Bounds bounds;
  std::optional<Punct> eq;
  TokenStream default_value;
};

// `const N: usize = 3` (a default may also be a braced block or a literal).
struct ConstParam {
  ZINTEL_SYNTAX_NODE(ConstParam);

  Attributes attrs;
  Ident const_token;
  Ident ident;
  Punct colon;
  Type type;
  std::optional<Punct> eq;
  TokenStream default_value;
};

struct GenericParam {
  ZINTEL_SYNTAX_NODE(GenericParam);

  enum class Kind { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  LifetimeParam lifetime;  // valid for Kind::Lifetime
  TypeParam type;          // valid for Kind::Type
  ConstParam constant;     // valid for Kind::Const
};

// `'a: 'b + 'c`, kept as its tokens.
struct LifetimePredicate {
  ZINTEL_SYNTAX_NODE(LifetimePredicate);

  TokenStream tokens;
};

// `#[attr] for<'a> Bounded: A + B`.
struct TypePredicate {
  ZINTEL_SYNTAX_NODE(TypePredicate);

  Attributes attrs;
  TokenStream binder;  // `for<…>` as written, or empty
  Type bounded_type;
  Punct colon;
  Bounds bounds;  // may be empty (`where T:`) or end with `+`
};

struct WherePredicate {
  ZINTEL_SYNTAX_NODE(WherePredicate);

  enum class Kind { Lifetime, Type };
  Kind kind = Kind::Type;
  LifetimePredicate lifetime;  // valid for Kind::Lifetime
  TypePredicate type;          // valid for Kind::Type
};

struct WhereClause {
  ZINTEL_SYNTAX_NODE(WhereClause);

  Ident where_token;
  Punctuated<WherePredicate> predicates;  // `,` separators
};

struct Generics {
  ZINTEL_SYNTAX_NODE(Generics);

  std::optional<Punct> lt;
  Punctuated<GenericParam> params;  // `,` separators
  std::optional<Punct> gt;
  std::optional<WhereClause> where_clause;
};

struct Field {
  ZINTEL_SYNTAX_NODE(Field);

  Attributes attrs;
  TokenStream vis;             // as written; empty when private
  std::optional<Ident> ident;  // named fields only
  std::optional<Punct> colon;
  Type type;
};

struct Fields {
  ZINTEL_SYNTAX_NODE(Fields);

  enum class Kind { Named, Unnamed, Unit };
  Kind kind = Kind::Unit;
  // The `{…}` or `(…)` group as written; absent for unit fields.
  std::optional<Group> group;
  Punctuated<Field> fields;  // `,` separators
};

struct Variant {
  ZINTEL_SYNTAX_NODE(Variant);

  Attributes attrs;
  TokenStream vis;  // accepted by the grammar, never meaningful
  Ident ident;
  Fields fields;
  std::optional<Punct> eq;
  TokenStream discriminant;
};

struct DataStruct {
  ZINTEL_SYNTAX_NODE(DataStruct);

  Ident struct_token;
  Fields fields;
  std::optional<Punct> semi;
};

struct DataEnum {
  ZINTEL_SYNTAX_NODE(DataEnum);

  Ident enum_token;
  Group brace;
  Punctuated<Variant> variants;  // `,` separators
};

struct DataUnion {
  ZINTEL_SYNTAX_NODE(DataUnion);

  Ident union_token;
  Fields fields;  // always named
};

struct DeriveInput {
  ZINTEL_SYNTAX_NODE(DeriveInput);

  enum class Kind { Struct, Enum, Union };

  Attributes attrs;
  TokenStream vis;
  Ident ident;
  Generics generics;
  Kind kind = Kind::Struct;
  DataStruct data_struct;  // valid for Kind::Struct
  DataEnum data_enum;      // valid for Kind::Enum
  DataUnion data_union;    // valid for Kind::Union
};

#undef ZINTEL_SYNTAX_NODE

}  // namespace zintel::syntax
