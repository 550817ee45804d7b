#pragma once
// The per-system pieces under the portable file helpers of files.cpp. Portable header.

#include <filesystem>
#include <string>

namespace vorla::platform::detail {

// The system's own message for an error code, as the system gives it.
std::string system_message(int code);

bool is_folder(const std::filesystem::path& path);

// Creates one folder whose parent exists: 0 on success, otherwise the system's error code.
int make_folder(const std::filesystem::path& folder);

// Whether an error code of make_folder means that something already stands at the path.
bool means_already_exists(int code);

}  // namespace vorla::platform::detail
