#pragma once
// The JSON forms of the settings and the atomic writing of every JSON file of the program.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "config/json_writer.hpp"
#include "config/result.hpp"

namespace vorla {

// One JSON object, members always all present in their declared order.
void config_to_json(json::Writer& out, const Config& config);
// "double" for Mode::Double, "drag" for any other value.
void mode_to_json(json::Writer& out, Mode mode);
std::string config_to_string(const Config& config, json::Style style = json::Style::Compact);

// The path written before the move: the extension replaced by "json.tmp" (a name without
// one gets ".json.tmp" appended).
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Writes the document in the pretty form: creates the missing folders, writes and flushes
// the temporary file beside the target, then moves it over the target. On failure the
// system's error text; the target then keeps its former content, and a temporary file this
// write made is removed.
Status write_json_file(const std::filesystem::path& target, const Config& config);
Status write_json_file(const std::filesystem::path& target, const nlohmann::json& document);
// The shared steps, for a document already laid out in the pretty form.
Status write_json_text_file(const std::filesystem::path& target, std::string_view pretty_text);

}  // namespace vorla
