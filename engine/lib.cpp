#include "lib.h"

#include "expand.h"
#include "platform/parse.h"

namespace zintel {

TokenStream derive_error(const TokenStream& input) {
  Result<syntax::DeriveInput> item = syntax::parse_derive_input(input);
  if (!item) return to_compile_error(item.error());
  Result<TokenStream> expanded = derive(item.value());
  if (!expanded) return to_compile_error(expanded.error());
  return std::move(expanded).value();
}

TokenStream to_compile_error(const Error& error) {
  TokenBuilder out;
  for (const ErrorMessage& message : error.messages()) {
    out.at(message.start);
    out.op("::").ident("core").op("::").ident("compile_error").punct('!');
    out.at(message.end);
    out.group(Delimiter::Brace, TokenBuilder(message.end).string(message.text).take());
  }
  return out.take();
}

}  // namespace zintel
