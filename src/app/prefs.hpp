#pragma once
// The four user preferences: their file "prefs.json", its strict reading and its writing.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "config/result.hpp"

namespace vorla {

struct Prefs {
  bool minimizeToTray = true;
  bool startMinimized = false;
  bool launchOnStartup = false;
  bool releaseUiInTray = true;

  bool operator==(const Prefs&) const = default;
};

inline constexpr const char* PREFS_FILE_NAME = "prefs.json";

// The preferences in memory, guarded by a mutex of their own.
struct SharedPrefs {
  std::mutex mutex;
  Prefs value;

  Prefs copy() {
    std::lock_guard lock(mutex);
    return value;
  }
};

// Reads the text of "prefs.json": an object with the four keys (unknown keys skipped, a
// repeated known key refused) or an array of up to four booleans, nothing but JSON white
// space around it. Any problem gives the defaults, whatever was read before it.
Prefs parse_prefs(std::string_view text);

// "prefs.json" in the data folder; a missing or unreadable file gives the defaults.
Prefs read_prefs(const std::filesystem::path& data_dir);

// {"minimizeToTray":true,...} with the keys in member order.
std::string prefs_to_compact_json(const Prefs& prefs);
// The file form: one member a line, two spaces of indent, no line feed after the brace.
std::string prefs_to_pretty_json(const Prefs& prefs);

// Writes "prefs.json" in the pretty form: temporary file beside it, then moved over it.
Status write_prefs(const std::filesystem::path& data_dir, const Prefs& prefs);

}  // namespace vorla
