// The few Unicode facts the engine needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zintel {

// Appends the UTF-8 form of `code`; false for a surrogate or a value past
// U+10FFFF.
bool append_utf8(uint32_t code, std::string& out);

// True for the characters with the Unicode White_Space property.
bool is_white_space(uint32_t code);

// `text` without White_Space characters at either end. Bytes that are not
// valid UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view text);

}  // namespace zintel
