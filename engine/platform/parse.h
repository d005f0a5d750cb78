// Parser of derive input, and of the argument list of an attribute.
#pragma once

#include "platform/error.h"
#include "platform/syntax.h"

namespace zintel::syntax {

// Parses `tokens` as exactly one struct, enum or union item: outer
// attributes, visibility, keyword, name, generics, where clause and body.
// Tokens left after the item are an error at the first of them.
Result<DeriveInput> parse_derive_input(const TokenStream& tokens);

// Parses the arguments of a list attribute, `#[name(…)]`, `#[name[…]]` or
// `#[name{…}]`, as exactly one string literal (plain or raw) with nothing
// after it. Other forms of attribute are errors.
Result<Literal> parse_string_argument(const Attribute& attr);

}  // namespace zintel::syntax
