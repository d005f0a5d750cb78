// Reading the attributes of the annotated item: the derive's options, and
// the message of the type or of one variant (an override attribute or the
// doc comments) as a display record.
#pragma once

#include <optional>

#include "fmt.h"
#include "platform/error.h"
#include "platform/syntax.h"

namespace zintel {

// A variant's message, preceded by the enum's own when the enum asks for it.
struct VariantDisplay {
  std::optional<Display> enum_display;
  Display variant_display;
};

// The options of one derive, read from the type's own attributes.
struct AttrsHelper {
  bool ignore_extra_doc_attributes = false;
  bool prefix_enum_doc_attributes = false;
  // The item is a unit struct, whose `Self` is also its value.
  bool unit_struct = false;

  explicit AttrsHelper(const syntax::Attributes& attributes, bool unit_struct = false);

  // The message of one attribute list: `#[zintel("…")]` if present, else the
  // cleaned and joined doc comments; nullopt when it has neither. An error
  // when the message formats the value itself with `Display` (see
  // expand_shorthand). Malformed attributes throw Panic.
  Result<std::optional<Display>> display(const syntax::Attributes& attributes) const;

  // The message of one variant, with the enum's message in front when
  // `prefix_enum_doc_attributes` is set; nullopt when the variant has none.
  Result<std::optional<VariantDisplay>> display_with_input(
      const syntax::Attributes& enum_attributes,
      const syntax::Attributes& variant_attributes) const;
};

// The name of the formatter that `fmt` takes and every `write!` writes to.
// At the mixed site it is the macro's own local: a field of the same name,
// bound at the user's span, does not hide it.
Ident formatter_ident();

// `::core::write!(formatter, fmt args)`, with no `;` after it. The path is
// absolute, so no `write` macro of the user's is taken instead.
void append_tokens(const Display& record, TokenStream& tokens);

// The variant's `write!`, preceded by
// `::core::write!(formatter, …enum…)?; ::core::write!(formatter, ": ")?;`
// when the record has an enum part.
void append_tokens(const VariantDisplay& record, TokenStream& tokens);

}  // namespace zintel
