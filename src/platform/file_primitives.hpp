#pragma once
// The per-system pieces under the portable file helpers of files.cpp. Portable header.

#include <filesystem>
#include <string>
#include <string_view>

#include "config/result.hpp"

namespace vorla::platform::detail {

// The system's own message for an error code, as the system gives it.
std::string system_message(int code);

bool is_folder(const std::filesystem::path& path);

// Creates one folder whose parent exists: 0 on success, otherwise the system's error code.
int make_folder(const std::filesystem::path& folder);

// Whether an error code of make_folder means that something already stands at the path.
bool means_already_exists(int code);

// Creates or truncates the file, writes all of `bytes` and flushes them to the disk. On
// Linux a link at the path is not written through: that fails. A failure after the file was
// opened removes it again.
Status write_file_flushed(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` over `to` in one step, replacing an existing `to`, and makes the move durable
// (the folder is flushed on Linux, the move is written through on Windows).
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vorla::platform::detail
