#include "lib.h"

#include "expand.h"
#include "platform/panic.h"
#include "platform/parse.h"

namespace zintel {
namespace {

TokenStream expand_item(const TokenStream& input) {
  Result<syntax::DeriveInput> item = syntax::parse_derive_input(input);
  if (!item) return to_compile_error(item.error());
  Result<TokenStream> expanded = derive(item.value());
  if (!expanded) return to_compile_error(expanded.error());
  return std::move(expanded).value();
}

}  // namespace

TokenStream derive_error(const TokenStream& input, Aborts aborts) {
  if (aborts == Aborts::kPanic) return expand_item(input);
  try {
    return expand_item(input);
  } catch (const Panic& panic) {
    return to_compile_error(Error::at(Span::call_site(), panic.message));
  }
}

TokenStream to_compile_error(const Error& error) {
  TokenBuilder out;
  for (const ErrorMessage& message : error.messages()) {
    // The path must mean `core` whatever the user's edition (in 2015,
    // `::core` at a user's span is a path from the crate root), and the
    // error must still point at the user's token: the mixed site, located
    // there. rustc reports the error over the whole invocation, from its
    // first tree to its last, and joins the two only when they share the
    // mixed site's hygiene: so the group is the mixed site too, located at
    // the end. The literal is not part of any path and keeps the end.
    out.at(Span::mixed_site_at(message.start));
    out.op("::").ident("core").op("::").ident("compile_error").punct('!');
    out.at(Span::mixed_site_at(message.end));
    out.group(Delimiter::Brace, TokenBuilder(message.end).string(message.text).take());
  }
  return out.take();
}

}  // namespace zintel
