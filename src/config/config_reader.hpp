#pragma once
// Reading settings from a parsed JSON value: migration of the old layout, defaults for
// what is left out, key-name normalisation and validation with the user's messages.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "config/result.hpp"

namespace vorla {

// A valid Config with normalised key names, or the one sentence that says what is wrong.
// May change `value` in place (the old layout is rewritten); callers do not use it again.
// Never throws for any JSON value.
Result<Config> config_from_value(nlohmann::json& value);

// "drag" or "double", or an object whose single key is one of them and whose value is null.
// The error is the reader's detail text.
Result<Mode> read_mode(const nlohmann::json& value);

// A block as an object (by key) or an array (by position), with the defaults for what is
// absent. The error is the reader's detail text.
Result<Drag> read_drag_block(const nlohmann::json& value);
Result<Double> read_double_block(const nlohmann::json& value);

// Trimmed of Unicode white space, lower-cased, and the short aliases ("esc", "pgup" ...)
// replaced by the key's name.
std::string normalize_key_name(std::string_view name);

// An output of the macro with this label: a supported output that differs from its trigger,
// the toggle key and "escape".
Status check_output_key(const Config& config, std::string_view label, std::string_view output,
                        std::string_view trigger);

}  // namespace vorla
