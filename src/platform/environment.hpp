#pragma once
// Environment variables and the user's application-data folder. Portable header.

#include <filesystem>
#include <optional>

#include "config/result.hpp"

namespace vorla::platform {

// The variable's value as a path; nothing when it is not set.
std::optional<std::filesystem::path> environment_path(const char* name);

// Windows: the roaming application-data known folder. Linux: $XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config. Error: why it cannot be found.
Result<std::filesystem::path> app_data_folder();

}  // namespace vorla::platform
