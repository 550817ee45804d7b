#pragma once
// The XDG autostart entry behind the start-with-the-system preference on Linux.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/startup.hpp"

namespace vorla::platform {

// "$XDG_CONFIG_HOME/autostart" (an absolute XDG_CONFIG_HOME only), else "~/.config/autostart".
// Empty when no home folder is known.
std::filesystem::path autostart_folder();

// The value of the entry's Exec key that starts `executable` without arguments: the path as
// one double-quoted argument, escaped by the desktop-entry rules.
std::string autostart_exec_value(const std::string& executable);

// The entry at `entry_file` for the given executable (or the failure to find it).
std::unique_ptr<StartupRegistration> make_autostart_entry(std::filesystem::path entry_file,
                                                          Result<std::filesystem::path> executable);

}  // namespace vorla::platform
