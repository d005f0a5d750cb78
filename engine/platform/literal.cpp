// The old engine's names for the escape grammar of front/lex.h, until it goes.
#include "platform/literal.h"

#include <new>

#include "front/lex.h"

namespace zintel {

std::optional<std::string> string_literal_value(std::string_view source) {
  v2::Arena arena;
  v2::Str value;
  if (!v2::cook_string(v2::Str{source.data(), static_cast<uint32_t>(source.size())}, arena,
                       value)) {
    return std::nullopt;
  }
  return std::string(value.data, value.size);
}

std::string string_literal_source(std::string_view value) {
  v2::Arena arena;
  v2::Str text =
      v2::string_literal_source(v2::Str{value.data(), static_cast<uint32_t>(value.size())}, arena);
  if (text.data == nullptr) throw std::bad_alloc();
  return std::string(text.data, text.size);
}

}  // namespace zintel
