#pragma once
// The Unicode text rules that key names are normalised by.

#include <string>
#include <string_view>

namespace vorla {

// Removes the leading and trailing characters with the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);

// The full Unicode lower-case mapping, character by character (a capital sigma always
// becomes the medial form). Malformed UTF-8 bytes are kept unchanged.
std::string to_lower_full(std::string_view text);

}  // namespace vorla
