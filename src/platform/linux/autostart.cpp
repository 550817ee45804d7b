#include "platform/linux/autostart.hpp"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace vorla::platform {
namespace {

std::filesystem::path home_folder() {
  const char* home = ::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

// The lines of the entry file, without their line ends.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

class AutostartEntry final : public StartupRegistration {
 public:
  AutostartEntry(std::filesystem::path file, Result<std::filesystem::path> executable)
      : file_(std::move(file)), executable_(std::move(executable)) {}

  bool query() override {
    if (!executable_ || file_.empty()) return false;
    auto text = read_whole_file(file_);
    if (!text) return false;
    const std::string wanted = "Exec=" + autostart_exec_value(executable_->string());
    bool in_main_group = false;
    for (std::string_view line : split_lines(*text)) {
      if (!line.empty() && line.front() == '[') {
        in_main_group = line == "[Desktop Entry]";
      } else if (in_main_group && line == wanted) {
        return true;
      }
    }
    return false;
  }

  Status set(bool enabled) override {
    // Removing the entry needs no executable path.
    if (!enabled) {
      if (!file_.empty() && (::unlink(file_.c_str()) == 0 || errno == ENOENT)) return {};
      return error(STARTUP_UPDATE_FAILED);
    }
    if (!executable_) return error(executable_.error());
    if (file_.empty()) return error(STARTUP_UPDATE_FAILED);
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Vorla Macro\n"
        "Exec=" +
        autostart_exec_value(executable_->string()) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    std::filesystem::path temporary = file_;
    temporary += ".tmp";
    if (!create_folders(file_.parent_path()) || !write_then_replace(temporary, file_, entry)) {
      return error(STARTUP_UPDATE_FAILED);
    }
    return {};
  }

 private:
  std::filesystem::path file_;
  Result<std::filesystem::path> executable_;
};

}  // namespace

std::filesystem::path autostart_folder() {
  const char* config_home = ::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/') {
    return std::filesystem::path(config_home) / "autostart";
  }
  std::filesystem::path home = home_folder();
  if (home.empty()) return {};
  return home / ".config" / "autostart";
}

std::string autostart_exec_value(const std::string& executable) {
  // First the argument as the Exec key quotes it, then the whole value as a desktop-entry
  // string (where a backslash is itself escaped).
  std::string quoted = "\"";
  for (char ch : executable) {
    if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') quoted += '\\';
    if (ch == '%') quoted += '%';  // a literal percent sign, not a field code
    quoted += ch;
  }
  quoted += '"';
  std::string value;
  for (char ch : quoted) {
    switch (ch) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += ch;
    }
  }
  return value;
}

std::unique_ptr<StartupRegistration> make_autostart_entry(
    std::filesystem::path entry_file, Result<std::filesystem::path> executable) {
  return std::make_unique<AutostartEntry>(std::move(entry_file), std::move(executable));
}

Result<std::filesystem::path> executable_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return error(system_error_text(errno));
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::unique_ptr<StartupRegistration> native_startup_registration(
    const std::string& application_id) {
  std::filesystem::path folder = autostart_folder();
  std::filesystem::path file = folder.empty() ? folder : folder / (application_id + ".desktop");
  return make_autostart_entry(std::move(file), executable_path());
}

}  // namespace vorla::platform
