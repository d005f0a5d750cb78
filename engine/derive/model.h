// The derive's own reading of an item, made once and handed on: the
// options, the messages of the struct or of each variant with their
// placeholders rewritten (fmt.cpp), and what the where clause must add
// (bounds.cpp). emit.cpp writes the implementation from it alone; nothing
// after this reading can fail but for memory.
#pragma once

#include <cstdint>

#include "base/arena.h"
#include "base/compiler.h"
#include "base/fail.h"
#include "base/span.h"
#include "base/str.h"
#include "front/item.h"

namespace zintel {

class Out;

// A field a placeholder names: `_0` for `{0}`, and `r#type` (raw) for
// `{type}` or `{r#type}`; and where the name was in the message's text.
struct Arg {
  Str name;
  bool raw;
  Range cut;
};

// A message, as it goes into `write!`: its format string, at `span`, and
// the arguments the placeholders became, at the same span.
struct Message {
  Span span;
  // The override's own literal, when the message is written as the user
  // wrote it (its placeholders could not be rewritten), else kNone.
  uint32_t literal;
  // Otherwise the format string's value: the text with each placeholder's
  // name taken out.
  Str text;
  const Arg* args;
  uint32_t arg_count;
};

// The format string `text` at `span`: its placeholders rewritten into
// `out` (`rewritten`), or left as they are when one cannot be (`{}`,
// `{:?}`, `{ x}`, a trailing `{`), for the compiler to report. A placeholder that formats the
// value itself with `Display` (`{self}`, `{self:>8}`, `{Self}` when
// `unit_struct`, since a unit struct's `Self` is its value) fails with an
// error at `span`: the implementation would call itself forever.
bool read_format(Str text, bool unit_struct, Span span, Arena& arena, Message& out, bool& rewritten,
                 Failure& fail);

// The where clause the implementation needs: the item's own, with
// `::core::fmt::Display` added for every type parameter that has no trait
// bound, to the first predicate that bounds it alone or as a new one.
struct Constraints {
  bool written;  // whether the implementation has a where clause at all
  // Per predicate of the item's: whether Display is added to it.
  const bool* extended;
  // The parameters that get a predicate of their own, by their name's
  // token, in the order of their names.
  const uint32_t* added;
  uint32_t added_count;
};

bool read_bounds(Tokens tokens, const Generics& generics, Arena& arena, Constraints& out,
                 Failure& fail);

struct Model {
  Tokens tokens;
  const Item* item;
  Constraints bounds;
  // A struct's message; null when it has none (then there is no
  // implementation).
  const Message* message;
  // An enum's: the enum's own, written before each variant's when the
  // enum asks for it (else null), and one per variant.
  const Message* prefix;
  const Message* variants;
};

// The model of a parsed item; false with the item's error or abort.
bool read_model(Tokens tokens, const Item& item, Arena& arena, Model& out, Failure& fail);

// The expansion of a model, and the compile error of a failure.
void emit(const Model& model, Arena& arena, Out& out);
void emit_error(const Failure& failure, Arena& arena, Out& out);

}  // namespace zintel
