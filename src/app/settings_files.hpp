#pragma once
// The data folder and the settings file in it: where the settings are looked for at start,
// the move of a file from an older location, and the fallback to the defaults.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "config/result.hpp"

namespace vorla {

// Names the data folder inside the user's application-data folder.
inline constexpr const char* APPLICATION_ID = "com.vorla.macro";
inline constexpr const char* SETTINGS_FILE_NAME = "macro-config.json";
// Replaces the data folder (tests, portable use); an empty value counts as unset.
inline constexpr const char* DATA_DIR_VARIABLE = "VORLA_TEST_DATA_DIR";
// Locates the settings files of older versions.
inline constexpr const char* LEGACY_ROOT_VARIABLE = "APPDATA";

// The override when it is set and not empty; otherwise the application-data folder (or the
// failure to find it) joined with the application id.
Result<std::filesystem::path> choose_data_dir(
    const std::optional<std::filesystem::path>& override_dir,
    const Result<std::filesystem::path>& app_data_folder);

// Where older versions kept their settings, in the order they are tried.
std::vector<std::filesystem::path> legacy_config_paths(const std::filesystem::path& appdata);

// The primary file, then (only when the primary file does not exist and APPDATA is known)
// the two older locations.
std::vector<std::filesystem::path> settings_candidates(
    const std::filesystem::path& data_dir, const std::optional<std::filesystem::path>& appdata);

// "Saved settings could not be loaded: {failure}. Defaults are active; the original file is
// preserved until Save.", with one full stop after a failure that already ends in one.
std::string load_warning(std::string_view failure);

// A settings file's text as a Config, or why it cannot be one (the text a warning carries).
Result<Config> settings_from_text(std::string_view text);

struct LoadedSettings {
  Config config;
  std::string warning;                // empty unless a stored file failed to load
  std::filesystem::path loaded_from;  // empty when the defaults are used
};

// The first existing candidate is loaded; one from an older location is copied to the
// primary file (a failed copy is retried at the next start). A file that fails to load gives
// the defaults and the warning; no later candidate is tried and no file is changed.
LoadedSettings load_settings(const std::filesystem::path& data_dir,
                             const std::optional<std::filesystem::path>& appdata);

}  // namespace vorla
