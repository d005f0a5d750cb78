// Everything the derive writes, in the order it is written:
//
// (templates: ZINTEL_QUOTE, boundary/quote.h)
//
//   #[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]
//   const _: () = {
//       impl<…> ::core::fmt::Display for Name<…> where … {
//           fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {
//               #[allow(unused_variables, unused_assignments)]
//               let Self { a, b } = self;                 // a struct
//               ::core::write!(formatter, "…", a)
//               match self { Self::V(_0) => { … }, … }    // an enum
//           }
//       }
//   };
//
// or `::core::compile_error!{"…"}`. The fixed text is written as templates
// (quote.h), all at the call site unless said otherwise; what comes from
// the item goes in between, each tree by reference to the input's own.
#include "boundary/encode.h"
#include "boundary/quote.h"
#include "derive/model.h"

namespace zintel {
namespace {

constexpr uint8_t kCall = 0;   // the call site, in a template
constexpr uint8_t kMixed = 1;  // the mixed site

// The trees of a range of the input, each by reference: an invisible group
// the range covers whole goes as one tree, one it covers in part as the
// trees of it that it covers.
void splice(Out& out, Tokens tokens, Range range) {
  for (uint32_t at = next_tree(tokens, range.begin, range.end); at < range.end;
       at = next_tree(tokens, tokens.data[at].end, range.end)) {
    out.ref(at);
  }
}

void ref_if(Out& out, uint32_t token) {
  if (token != kNone) out.ref(token);
}

void attributes(Out& out, const Attributes& attrs) {
  for (const Attribute& attr : attrs) {
    out.ref(attr.pound);
    out.ref(attr.brackets);
  }
}

void bound_list(Out& out, Tokens tokens, const Vec<Bound>& bounds) {
  for (const Bound& bound : bounds) {
    splice(out, tokens, bound.tokens);
    ref_if(out, bound.plus);
  }
}

// `<…>` after `impl` (`impl`) or after the type's name: lifetimes first,
// then the type and const parameters; in the impl's, each with its
// attributes and bounds but without a default, and in the type's, names
// alone. Nothing when there is no parameter.
void generics(Out& out, Tokens tokens, const Generics& generics, bool impl) {
  if (generics.params.empty()) return;
  if (generics.lt != kNone) {
    out.ref(generics.lt);
  } else {
    out.punct(Span::call_site(), '<', false);
  }
  // Whether what is written so far ends in a comma or holds no parameter:
  // a comma is due before the first other parameter when it does not.
  bool comma_or_empty = true;
  for (const GenericParam& param : generics.params) {
    if (param.kind != GenericParam::Kind::Lifetime) continue;
    if (impl) {
      attributes(out, param.attrs);
      splice(out, tokens, param.lifetime);
      ref_if(out, param.colon);
      splice(out, tokens, param.lifetime_bounds);
    } else {
      splice(out, tokens, param.lifetime);
    }
    ref_if(out, param.comma);
    comma_or_empty = param.comma != kNone;
  }
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Lifetime) continue;
    if (!comma_or_empty) {
      out.punct(Span::call_site(), ',', false);
      comma_or_empty = true;
    }
    if (!impl) {
      out.ref(param.name);
    } else if (param.kind == GenericParam::Kind::Type) {
      attributes(out, param.attrs);
      out.ref(param.name);
      if (!param.bounds.empty()) {
        if (param.colon != kNone) {
          out.ref(param.colon);
        } else {
          out.punct(Span::call_site(), ':', false);
        }
        bound_list(out, tokens, param.bounds);
      }
    } else {
      attributes(out, param.attrs);
      out.ref(param.const_token);
      out.ref(param.name);
      ref_if(out, param.colon);
      splice(out, tokens, param.type);
    }
    ref_if(out, param.comma);
  }
  if (generics.gt != kNone) {
    out.ref(generics.gt);
  } else {
    out.punct(Span::call_site(), '>', false);
  }
}

// `::core::fmt::Display` as the where clause asks for it: each `::` has its
// first `:` at the call site and its second at the mixed site.
void display_bound(Out& out) { ZINTEL_QUOTE(out, "::core::fmt::Display", kCall, kMixed); }

// The item's where clause, as written but for the predicates that get
// Display added, and then one predicate for each parameter that has none.
void where_clause(Out& out, Tokens tokens, const Generics& generics, const Constraints& bounds) {
  if (!bounds.written) return;
  if (generics.where_token != kNone) {
    out.ref(generics.where_token);
  } else {
    ZINTEL_QUOTE(out, "where");
  }
  bool comma_owed = false;
  for (uint32_t i = 0; i < generics.predicates.size; ++i) {
    const WherePredicate& predicate = generics.predicates[i];
    if (predicate.kind == WherePredicate::Kind::Lifetime) {
      splice(out, tokens, predicate.tokens);
    } else {
      attributes(out, predicate.attrs);
      splice(out, tokens, predicate.binder);
      splice(out, tokens, predicate.bounded_type);
      const bool extended = bounds.extended[i];
      // `where T:;` brings a joint `:`. Followed directly by the bound's
      // `::`, the compiler would glue the two into `::` and `:`, so the
      // colon is written again, alone, where the user wrote it.
      if (extended && predicate.bounds.empty() && tokens.data[predicate.colon].bits != 0) {
        out.punct(Span::input(predicate.colon), ':', false);
      } else {
        out.ref(predicate.colon);
      }
      bound_list(out, tokens, predicate.bounds);
      if (extended) {
        if (!predicate.bounds.empty() && predicate.bounds.back().plus == kNone)
          out.punct(Span::call_site(), '+', false);
        display_bound(out);
      }
    }
    ref_if(out, predicate.comma);
    comma_owed = predicate.comma == kNone;
  }
  for (uint32_t i = 0; i < bounds.added_count; ++i) {
    if (comma_owed) out.punct(Span::call_site(), ',', false);
    comma_owed = true;
    // The parameter's name as the item has it.
    out.ref(bounds.added[i]);
    out.punct(Span::call_site(), ':', false);
    display_bound(out);
  }
}

// `{ a, b }` or `(_0, _1)`: one binding per field; nothing for unit fields.
void pattern(Out& out, const Fields& fields) {
  if (fields.kind == Fields::Kind::Unit) return;
  const bool named = fields.kind == Fields::Kind::Named;
  out.open(named ? Delimiter::Brace : Delimiter::Parenthesis, Span::call_site());
  for (uint32_t i = 0; i < fields.fields.size; ++i) {
    if (i != 0) out.punct(Span::call_site(), ',', false);
    if (named) {
      out.ref(fields.fields[i].name);
      continue;
    }
    // `_0`, `_1`, …: the names positional fields are bound under.
    char name[12] = {'_'};
    char digits[10];
    uint32_t n = 0;
    for (uint32_t v = i; n == 0 || v != 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    for (uint32_t k = 0; k < n; ++k) name[1 + k] = digits[n - 1 - k];
    out.ident(Span::call_site(), Str{name, n + 1}, false);
  }
  out.close();
}

// The format string and its arguments, at the message's span, after
// `::core::write!(formatter,`.
void message(Out& out, const Message& message, Arena& arena) {
  if (message.literal != kNone) {
    out.ref(message.literal);
  } else {
    out.string(message.span, message.text, arena);
  }
  for (uint32_t i = 0; i < message.arg_count; ++i) {
    out.punct(message.span, ',', false);
    out.ident(message.span, message.args[i].name, message.args[i].raw);
  }
}

}  // namespace

void emit(const Model& model, Arena& arena, Out& out) {
  const Item& item = *model.item;
  const Tokens tokens = model.tokens;
  ZINTEL_QUOTE(out,
               "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)] "
               "const _: () = {");
  if (item.kind == Item::Kind::Struct && model.message == nullptr) {
    ZINTEL_QUOTE(out, "};");  // undocumented: nothing to implement
    return;
  }
  ZINTEL_QUOTE(out, "impl");
  generics(out, tokens, item.generics, true);
  ZINTEL_QUOTE(out, "::core::fmt::Display for");
  out.ref(item.name);
  generics(out, tokens, item.generics, false);
  where_clause(out, tokens, item.generics, model.bounds);
  // `formatter` at the mixed site is the macro's own local, which a field
  // of the same name, bound at the user's span, does not hide.
  ZINTEL_QUOTE(out,
               "{ fn fmt(&self, $formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {");
  if (item.kind == Item::Kind::Struct) {
    // A struct's body: its fields bound, then its message.
    ZINTEL_QUOTE(out, "#[allow(unused_variables, unused_assignments)] let");
    if (item.fields.kind == Fields::Kind::Unit) {
      ZINTEL_QUOTE(out, "_");
    } else {
      ZINTEL_QUOTE(out, "Self");
      pattern(out, item.fields);
    }
    ZINTEL_QUOTE(out, "= self; ::core::write!($formatter,");
    message(out, *model.message, arena);
    ZINTEL_QUOTE(out, ")");
  } else if (item.variants.empty()) {
    ZINTEL_QUOTE(
        out,
        "::core::unreachable!(\"empty enums cannot be instantiated and thus cannot be printed\")");
  } else {
    // An enum's body: an arm per variant, its message after the enum's when
    // the enum asks for that. Each arm's end is written with the next arm's
    // start, one template fewer per arm.
    const Vec<Variant>& variants = item.variants;
    ZINTEL_QUOTE(out, "#[allow(unused_variables, unused_assignments)] match self { Self::");
    for (uint32_t i = 0; i < variants.size; ++i) {
      if (i != 0) ZINTEL_QUOTE(out, ") }, Self::");
      out.ref(variants[i].name);
      pattern(out, variants[i].fields);
      ZINTEL_QUOTE(out, "=> { ::core::write!($formatter,");
      if (model.prefix != nullptr) {
        message(out, *model.prefix, arena);
        // `? ;`: each `?` alone, as a `?` before a `;` never is in source.
        ZINTEL_QUOTE(out,
                     ") ? ; ::core::write!($formatter, \": \") ? ; ::core::write!($formatter,");
      }
      message(out, model.variants[i], arena);
    }
    ZINTEL_QUOTE(out, ") }, }");
  }
  ZINTEL_QUOTE(out, "} } };");
}

// `::core::compile_error!{"…"}`. The path must mean `core` whatever the
// user's edition (in 2015, `::core` at a user's span is a path from the
// crate root), and the error must still point at the user's token: the
// mixed site, located there. rustc reports the error over the whole
// invocation, from its first tree to its last, and joins the two only when
// they share the mixed site's hygiene: so the group is the mixed site too,
// located at the end. The literal is not part of any path and keeps the end.
void emit_error(const Failure& failure, Arena& arena, Out& out) {
  // `::core::compile_error!`, at a span no template has.
  const Span path = Span::mixed_site_at(failure.start);
  out.punct(path, ':', true);
  out.punct(path, ':', false);
  out.ident(path, str("core"), false);
  out.punct(path, ':', true);
  out.punct(path, ':', false);
  out.ident(path, str("compile_error"), false);
  out.punct(path, '!', false);
  out.open(Delimiter::Brace, Span::mixed_site_at(failure.end));
  out.string(failure.end, failure.text, arena);
  out.close();
}

}  // namespace zintel
