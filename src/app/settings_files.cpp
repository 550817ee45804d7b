#include "app/settings_files.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "app/json_depth.hpp"
#include "app/utf8.hpp"
#include "config/config_json.hpp"
#include "config/config_reader.hpp"
#include "platform/files.hpp"

namespace vorla {
namespace {

// Any failure to read the path's metadata counts as absence.
bool file_exists(const std::filesystem::path& path) {
  std::error_code failure;
  const auto status = std::filesystem::status(path, failure);
  return !failure && std::filesystem::exists(status);
}

}  // namespace

Result<std::filesystem::path> choose_data_dir(
    const std::optional<std::filesystem::path>& override_dir,
    const Result<std::filesystem::path>& app_data_folder) {
  if (override_dir && !override_dir->empty()) return *override_dir;
  if (!app_data_folder) return error(app_data_folder.error());
  return *app_data_folder / APPLICATION_ID;
}

std::vector<std::filesystem::path> legacy_config_paths(const std::filesystem::path& appdata) {
  return {appdata / "Vorlas Drag Macro" / SETTINGS_FILE_NAME,
          appdata / "vorlas-drag-macro" / SETTINGS_FILE_NAME};
}

std::vector<std::filesystem::path> settings_candidates(
    const std::filesystem::path& data_dir, const std::optional<std::filesystem::path>& appdata) {
  std::vector<std::filesystem::path> candidates{data_dir / SETTINGS_FILE_NAME};
  if (!file_exists(candidates.front()) && appdata) {
    for (auto& path : legacy_config_paths(*appdata)) candidates.push_back(std::move(path));
  }
  return candidates;
}

std::string load_warning(std::string_view failure) {
  std::string text = "Saved settings could not be loaded: ";
  text += failure;
  // A failure that is a whole sentence brings its own full stop.
  if (!failure.ends_with('.')) text += '.';
  text += " Defaults are active; the original file is preserved until Save.";
  return text;
}

Result<Config> settings_from_text(std::string_view text) {
  if (!is_valid_utf8(text)) return error("stream did not contain valid UTF-8");
  if (!json_depth_within(text)) {
    return error("the file nests more than " + std::to_string(MAX_JSON_DEPTH) + " levels");
  }
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& failure) {
    return error(failure.what());
  }
  return config_from_value(value);
}

LoadedSettings load_settings(const std::filesystem::path& data_dir,
                             const std::optional<std::filesystem::path>& appdata) {
  const auto candidates = settings_candidates(data_dir, appdata);
  for (const auto& path : candidates) {
    if (!file_exists(path)) continue;
    auto text = platform::read_whole_file(path);
    if (!text) return LoadedSettings{default_config(), load_warning(text.error()), {}};
    auto config = settings_from_text(*text);
    if (!config) return LoadedSettings{default_config(), load_warning(config.error()), {}};
    if (path != candidates.front()) {
      // Moved from an older location: a failed copy is simply tried again next time.
      (void)write_json_file(candidates.front(), *config);
    }
    return LoadedSettings{std::move(*config), {}, path};
  }
  return LoadedSettings{default_config(), {}, {}};
}

}  // namespace vorla
