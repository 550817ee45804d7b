#pragma once
// A guard for JSON text from outside: deeply nested documents would exhaust the stack of any
// recursive copy or walk of the parsed value, so they are turned away before parsing.

#include <cstddef>
#include <string_view>

namespace vorla {

inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// True when no array or object in `text` is nested deeper than `limit` levels. A scan of
// the text alone (brackets inside strings do not count); it does not check the syntax.
bool json_depth_within(std::string_view text, std::size_t limit = MAX_JSON_DEPTH);

}  // namespace vorla
