/*
 * Builds the tokens of a `Display` implementation from a parsed item. derive refuses unions, hands
 * the item to the struct or the enum generator, and wraps what comes back in an unnamed constant.
 * Both generators get their messages from AttrsHelper, write a method body that binds the fields
 * under the names a message can use, and pass it to implementation for the surrounding `impl`.
 * Errors travel back as a Result, and the first one met ends the work.
 */
#include "expand.h"

#include <optional>
#include <utility>

#include "attr.h"
#include "platform/print.h"

namespace zintel {
namespace {

using syntax::Fields;

// `_0`, `_1`, …: the names positional fields are bound under.
Ident positional(size_t index) { return Ident("_" + std::to_string(index), Span::call_site()); }

// `a, b, c` or `_0, _1`: one binding per field, no trailing comma.
TokenStream field_bindings(const Fields& fields) {
  TokenBuilder out;
  size_t index = 0;
  for (const auto& pair : fields.fields.pairs) {
    // The comma goes before each field but the first, so two unnamed fields give `_0, _1` and an
    // empty list gives no tokens at all.
    if (index > 0) out.punct(',');
    if (fields.kind == Fields::Kind::Named) {
      out.append(TokenTree(*pair.value.ident));
    } else {
      out.append(TokenTree(positional(index)));
    }
    ++index;
  }
  return out.take();
}

// `{ a, b }` or `(_0, _1)`; nothing for unit fields.
void append_pattern_fields(const Fields& fields, TokenBuilder& out) {
  switch (fields.kind) {
    case Fields::Kind::Named:
      out.group(Delimiter::Brace, field_bindings(fields));
      break;
    case Fields::Kind::Unnamed:
      out.group(Delimiter::Parenthesis, field_bindings(fields));
      break;
    case Fields::Kind::Unit:
      break;
  }
}

// `::core::fmt::name`.
void append_core_fmt(TokenBuilder& out, std::string_view name) {
  out.op("::").ident("core").op("::").ident("fmt").op("::").ident(name);
}

// `impl<…> ::core::fmt::Display for Name<…> where … { fn fmt(…) -> … { body } }`
TokenStream implementation(const syntax::DeriveInput& item, TokenStream body) {
  // A group takes a finished stream, so the code is built from the inside out: parameters, then
  // the method, then the `impl` around it.
  TokenBuilder params;
  params.punct('&').ident("self").punct(',');
  params.append(TokenTree(formatter_ident())).punct(':').punct('&').ident("mut");
  append_core_fmt(params, "Formatter");

  TokenBuilder method;
  method.ident("fn").ident("fmt").group(Delimiter::Parenthesis, params.take());
  method.op("->");
  append_core_fmt(method, "Result");
  method.group(Delimiter::Brace, std::move(body));

  TokenBuilder out;
  out.ident("impl");
  // The printers append straight to the stream under construction, so these calls must stay in the
  // order Rust reads them: parameters after `impl`, arguments after the type's name, the where
  // clause just before the braces.
  syntax::print_impl_generics(item.generics, out.stream());
  append_core_fmt(out, "Display");
  out.ident("for");
  out.append(TokenTree(item.ident));
  syntax::print_type_generics(item.generics, out.stream());
  print_where_clause(item.generics, out.stream());
  out.group(Delimiter::Brace, method.take());
  return out.take();
}

// `#[allow(unused_variables, unused_assignments)]`: a message need not print
// every field it binds.
void append_allow_unused(TokenBuilder& out) {
  TokenStream lints =
      TokenBuilder().ident("unused_variables").punct(',').ident("unused_assignments").take();
  TokenStream attr =
      TokenBuilder().ident("allow").group(Delimiter::Parenthesis, std::move(lints)).take();
  out.punct('#').group(Delimiter::Bracket, std::move(attr));
}

}  // namespace

TokenStream specialization() { return {}; }

Result<TokenStream> derive(const syntax::DeriveInput& item) {
  if (item.kind == syntax::DeriveInput::Kind::Union) {
    // This must come before the choice below, which takes whatever is not a struct for an enum.
    return Error::spanning(syntax::to_tokens(item), "Unions are not supported");
  }
  Result<TokenStream> generated = item.kind == syntax::DeriveInput::Kind::Struct
                                      ? impl_struct(item, item.data_struct)
                                      : impl_enum(item, item.data_enum);
  if (!generated) return std::move(generated).error();

  // The implementation's trees stay where they are; what goes ahead of them
  // is put in front.
  TokenStream block = specialization();
  // With nothing in front, as now, the reserve is skipped. With 3 trees in front of 20, room for
  // 23 would be made before the append.
  if (block.size() != 0) block.reserve(block.size() + generated.value().size());
  append_stream(block, std::move(generated.value()));

  TokenStream lints = TokenBuilder()
                          .ident("non_upper_case_globals")
                          .punct(',')
                          .ident("unused_attributes")
                          .punct(',')
                          .ident("unused_qualifications")
                          .take();
  TokenStream attr =
      TokenBuilder().ident("allow").group(Delimiter::Parenthesis, std::move(lints)).take();
  TokenBuilder out;
  out.punct('#').group(Delimiter::Bracket, std::move(attr));
  // The empty group is the type `()`. Rust lets `_` constants repeat in one scope, so several
  // derived types in a module do not clash.
  out.ident("const").ident("_").punct(':').group(Delimiter::Parenthesis, {}).punct('=');
  out.group(Delimiter::Brace, std::move(block)).punct(';');
  return out.take();
}

Result<TokenStream> impl_struct(const syntax::DeriveInput& item, const syntax::DataStruct& data) {
  AttrsHelper options(item.attrs, data.fields.kind == Fields::Kind::Unit);
  auto display = options.display(item.attrs);
  if (!display) return std::move(display).error();
  // No message is not an error for a struct: the empty stream goes back to derive, which still
  // wraps it, giving a constant with an empty block.
  if (!display.value()) return TokenStream();

  // let Self { a, b } = self;  let Self(_0, _1) = self;  let _ = self;
  TokenBuilder body;
  append_allow_unused(body);
  body.ident("let");
  if (data.fields.kind == Fields::Kind::Unit) {
    body.ident("_");
  } else {
    // `self` is a reference here, so the pattern binds each field by reference and moves nothing
    // out of the value.
    body.ident("Self");
    append_pattern_fields(data.fields, body);
  }
  body.punct('=').ident("self").punct(';');
  // The message comes after the `let`, since its arguments name the bindings made there, and it
  // ends the body as the method's result.
  append_tokens(*display.value(), body.stream());
  return implementation(item, body.take());
}

Result<TokenStream> impl_enum(const syntax::DeriveInput& item, const syntax::DataEnum& data) {
  AttrsHelper options(item.attrs);

  // Every variant's message is read before any missing one is reported, so
  // that a malformed attribute anywhere aborts first. The arms are written
  // as the messages come; they are dropped when one is missing.
  TokenBuilder arms;
  // `Self::Name(…) => { … },`: nine trees an arm.
  arms.stream().reserve(9 * data.variants.pairs.size());
  bool any = false;
  const syntax::Variant* first_missing = nullptr;
  for (const auto& pair : data.variants.pairs) {
    const syntax::Variant& variant = pair.value;
    auto display = options.display_with_input(item.attrs, variant.attrs);
    if (!display) return std::move(display).error();
    if (!display.value()) {
      // Only the first undocumented variant is kept, and the loop goes on so that later variants
      // are still read.
      if (first_missing == nullptr) first_missing = &variant;
      continue;
    }
    any = true;
    // A full arm is `Self`, two trees for `::`, the name, the field group, two for `=>`, the body
    // and the comma: nine. A unit variant has no field group and takes eight.
    arms.ident("Self").op("::").append(TokenTree(variant.ident));
    append_pattern_fields(variant.fields, arms);
    arms.op("=>");
    TokenStream arm_body;
    append_tokens(*display.value(), arm_body);
    arms.group(Delimiter::Brace, std::move(arm_body)).punct(',');
  }

  // An empty enum also leaves `any` false, so this test must come before the one for missing
  // comments. It gets a body of its own because Rust rejects a match without arms on a reference,
  // even to an empty enum.
  if (data.variants.empty()) {
    TokenBuilder body;
    body.op("::")
        .ident("core")
        .op("::")
        .ident("unreachable")
        .punct('!')
        .group(Delimiter::Parenthesis,
               TokenBuilder()
                   .string("empty enums cannot be instantiated and thus cannot be printed")
                   .take());
    return implementation(item, body.take());
  }
  if (!any) return Error::spanning(syntax::to_tokens(item), "Missing doc comments");
  // With A documented and B and C not, the error covers B alone. With none documented, the test
  // above has already reported the whole enum.
  if (first_missing != nullptr) {
    return Error::spanning(syntax::to_tokens(*first_missing), "missing doc comment");
  }

  TokenBuilder body;
  append_allow_unused(body);
  // Every variant has an arm by now, since a missing message has returned above, so the match is
  // exhaustive without a wildcard.
  body.ident("match").ident("self").group(Delimiter::Brace, arms.take());
  return implementation(item, body.take());
}

}  // namespace zintel
