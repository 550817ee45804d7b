#include "platform/environment.hpp"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace vorla::platform {

std::optional<std::filesystem::path> environment_path(const char* name) {
  const char* value = ::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

Result<std::filesystem::path> app_data_folder() {
  const char* config_home = ::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/') return std::filesystem::path(config_home);
  const char* home = ::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".config";
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir) / ".config";
  }
  return error("The user's configuration folder could not be found.");
}

}  // namespace vorla::platform
