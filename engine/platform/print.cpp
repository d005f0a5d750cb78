#include "platform/print.h"

namespace zintel::syntax {
namespace {

// Every token goes in through here, as a tree: one way of growing a stream
// rather than one per kind of token.
void put(TokenTree tree, TokenStream& out) { out.push_back(std::move(tree)); }

void append(const TokenStream& tokens, TokenStream& out) { append_stream(out, tokens); }

template <class Token>
void append(const std::optional<Token>& token, TokenStream& out) {
  if (token) put(*token, out);
}

// The input's copy when there is one, else a new punct at the call site.
void append_or_new(const std::optional<Punct>& punct, char ch, TokenStream& out) {
  put(punct ? *punct : Punct(ch, Spacing::Alone, Span::call_site()), out);
}

void print_sep(const PathSep& sep, TokenStream& out) {
  put(sep.first, out);
  put(sep.second, out);
}

void print_lifetime_param(const LifetimeParam& param, TokenStream& out) {
  print(param.attrs, out);
  append(param.lifetime, out);
  append(param.colon, out);
  append(param.bounds, out);
}

// A type or const parameter. As written, it keeps an empty `T:` and its
// default; in an impl header, a type parameter's colon comes only with
// bounds, and neither kind keeps its default.
void print_type_or_const_param(const GenericParam& param, bool as_written, TokenStream& out) {
  if (param.kind == GenericParam::Kind::Type) {
    const TypeParam& type = param.type;
    print(type.attrs, out);
    put(type.ident, out);
    if (as_written) {
      append(type.colon, out);
    } else if (!type.bounds.empty()) {
      append_or_new(type.colon, ':', out);
    }
    print(type.bounds, out);
    if (as_written) {
      append(type.eq, out);
      append(type.default_value, out);
    }
    return;
  }
  const ConstParam& constant = param.constant;
  print(constant.attrs, out);
  put(constant.const_token, out);
  put(constant.ident, out);
  put(constant.colon, out);
  print(constant.type, out);
  if (as_written) {
    append(constant.eq, out);
    append(constant.default_value, out);
  }
}

// A parameter as written, default included.
void print_param(const GenericParam& param, TokenStream& out) {
  if (param.kind == GenericParam::Kind::Lifetime) {
    print_lifetime_param(param.lifetime, out);
  } else {
    print_type_or_const_param(param, true, out);
  }
}

// `<…>` exactly as written.
void print_generic_params(const Generics& generics, TokenStream& out) {
  append(generics.lt, out);
  for (const auto& pair : generics.params.pairs) {
    print_param(pair.value, out);
    append(pair.punct, out);
  }
  append(generics.gt, out);
}

// The where clause as written: unlike print(WhereClause), a bare `where`
// comes out too, so that an item prints back whole.
void print_where_as_written(const WhereClause& clause, TokenStream& out) {
  put(clause.where_token, out);
  for (const auto& pair : clause.predicates.pairs) {
    print(pair.value, out);
    append(pair.punct, out);
  }
}

// The impl and type forms of the generics differ only in how a parameter is
// written; the order (lifetimes first) and the commas are shared.
void print_split_generics(const Generics& generics, bool impl, TokenStream& out) {
  if (generics.params.empty()) return;
  append_or_new(generics.lt, '<', out);
  // Whether the output so far ends in a comma or holds no parameter; a
  // comma is due before the first other parameter when it does not.
  bool comma_or_empty = true;
  for (const auto& pair : generics.params.pairs) {
    if (pair.value.kind != GenericParam::Kind::Lifetime) continue;
    if (impl) {
      print_lifetime_param(pair.value.lifetime, out);
    } else {
      append(pair.value.lifetime.lifetime, out);
    }
    append(pair.punct, out);
    comma_or_empty = pair.punct.has_value();
  }
  for (const auto& pair : generics.params.pairs) {
    const GenericParam& param = pair.value;
    if (param.kind == GenericParam::Kind::Lifetime) continue;
    if (!comma_or_empty) {
      put(Punct(',', Spacing::Alone, Span::call_site()), out);
      comma_or_empty = true;
    }
    if (impl) {
      print_type_or_const_param(param, false, out);
    } else {
      put(param.kind == GenericParam::Kind::Type ? param.type.ident : param.constant.ident, out);
    }
    append(pair.punct, out);
  }
  append_or_new(generics.gt, '>', out);
}

}  // namespace

void print(const Attribute& attr, TokenStream& out) {
  put(attr.pound, out);
  put(attr.brackets, out);
}

void print(const Attributes& attrs, TokenStream& out) {
  for (const Attribute& attr : attrs) print(attr, out);
}

void print(const Path& path, TokenStream& out) {
  if (path.leading) print_sep(*path.leading, out);
  for (const auto& pair : path.segments.pairs) {
    put(pair.value.ident, out);
    append(pair.value.arguments, out);
    if (pair.punct) print_sep(*pair.punct, out);
  }
}

void print(const Type& type, TokenStream& out) { append(type.tokens, out); }

void print(const Bounds& bounds, TokenStream& out) {
  for (const auto& pair : bounds.pairs) {
    append(pair.value.tokens, out);
    append(pair.punct, out);
  }
}

void print(const WherePredicate& predicate, TokenStream& out) {
  if (predicate.kind == WherePredicate::Kind::Lifetime) {
    append(predicate.lifetime.tokens, out);
    return;
  }
  const TypePredicate& type = predicate.type;
  print(type.attrs, out);
  append(type.binder, out);
  print(type.bounded_type, out);
  put(type.colon, out);
  print(type.bounds, out);
}

void print(const Fields& fields, TokenStream& out) { append(fields.group, out); }

void print(const Variant& variant, TokenStream& out) {
  print(variant.attrs, out);
  append(variant.vis, out);
  put(variant.ident, out);
  print(variant.fields, out);
  append(variant.eq, out);
  append(variant.discriminant, out);
}

void print(const DeriveInput& item, TokenStream& out) {
  print(item.attrs, out);
  append(item.vis, out);
  switch (item.kind) {
    case DeriveInput::Kind::Struct:
      put(item.data_struct.struct_token, out);
      break;
    case DeriveInput::Kind::Enum:
      put(item.data_enum.enum_token, out);
      break;
    case DeriveInput::Kind::Union:
      put(item.data_union.union_token, out);
      break;
  }
  put(item.ident, out);
  print_generic_params(item.generics, out);
  auto print_where = [&] {
    if (item.generics.where_clause) print_where_as_written(*item.generics.where_clause, out);
  };
  switch (item.kind) {
    case DeriveInput::Kind::Struct: {
      const DataStruct& data = item.data_struct;
      // A tuple struct writes its where clause after the fields.
      if (data.fields.kind == Fields::Kind::Unnamed) {
        print(data.fields, out);
        print_where();
      } else {
        print_where();
        print(data.fields, out);
      }
      append(data.semi, out);
      return;
    }
    case DeriveInput::Kind::Enum:
      print_where();
      put(item.data_enum.brace, out);
      return;
    case DeriveInput::Kind::Union:
      print_where();
      print(item.data_union.fields, out);
      return;
  }
}

void print_impl_generics(const Generics& generics, TokenStream& out) {
  print_split_generics(generics, true, out);
}

void print_type_generics(const Generics& generics, TokenStream& out) {
  print_split_generics(generics, false, out);
}

void print(const WhereClause& clause, TokenStream& out) {
  if (clause.predicates.empty()) return;
  print_where_as_written(clause, out);
}

}  // namespace zintel::syntax
