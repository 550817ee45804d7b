#pragma once
// UTF-8 well-formedness, as text readers of this program require it.

#include <string_view>

namespace vorla {

// True when `bytes` is well-formed UTF-8: shortest forms only, no surrogates, nothing
// above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vorla
