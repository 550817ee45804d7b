#include "app/settings_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "config/config_json.hpp"
#include "support/hostile_files.hpp"
#include "support/scratch_folder.hpp"

namespace vorla {
namespace {

using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

namespace fs = std::filesystem;

TEST(DataFolder, OverrideOrApplicationFolder) {
  const Result<fs::path> system_folder = fs::path("/home/u/.config");
  const Result<fs::path> no_folder = Error{"no folder"};
  EXPECT_EQ(*choose_data_dir(fs::path("/tmp/d"), system_folder), fs::path("/tmp/d"));
  EXPECT_EQ(*choose_data_dir(fs::path("/tmp/d"), no_folder), fs::path("/tmp/d"));
  // An empty override counts as unset: files must not land in the working folder.
  EXPECT_EQ(*choose_data_dir(fs::path(""), system_folder),
            fs::path("/home/u/.config") / APPLICATION_ID);
  EXPECT_EQ(*choose_data_dir(std::nullopt, system_folder),
            fs::path("/home/u/.config") / APPLICATION_ID);
  EXPECT_EQ(choose_data_dir(std::nullopt, no_folder).error(), "no folder");
}

TEST(DataFolder, Candidates) {
  ScratchFolder folder;
  const fs::path data = folder.path() / "data";
  const fs::path appdata = folder.path() / "appdata";
  const fs::path primary = data / "macro-config.json";
  EXPECT_EQ(settings_candidates(data, std::nullopt), std::vector<fs::path>{primary});
  EXPECT_EQ(settings_candidates(data, appdata),
            (std::vector<fs::path>{primary, appdata / "Vorlas Drag Macro" / "macro-config.json",
                                   appdata / "vorlas-drag-macro" / "macro-config.json"}));
  write_bytes(primary, "{}");
  EXPECT_EQ(settings_candidates(data, appdata), std::vector<fs::path>{primary});
}

TEST(LoadSettings, WarningHasOneFullStopAfterTheFailure) {
  const std::string tail = " Defaults are active; the original file is preserved until Save.";
  const struct {
    const char* failure;
    const char* expected_head;
  } cases[] = {
      {"Drag delay must be between 0 and 500 ms.",
       "Saved settings could not be loaded: Drag delay must be between 0 and 500 ms."},
      {"No such file or directory (os error 2)",
       "Saved settings could not be loaded: No such file or directory (os error 2)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    EXPECT_EQ(load_warning(c.failure), c.expected_head + tail);
  }
}

TEST(LoadSettings, FolderCases) {
  Config custom = default_config();
  custom.toggleKey = "f8";
  custom.selectedMode = Mode::Double;
  const std::string valid = config_to_string(custom, json::Style::Pretty);
  Config other = default_config();
  other.toggleKey = "f9";
  const std::string valid_other = config_to_string(other, json::Style::Pretty);
  const std::string warning_head = "Saved settings could not be loaded: ";
  const std::string warning_tail =
      ". Defaults are active; the original file is preserved until Save.";

  enum class Place { Primary, Legacy1, Legacy2, PrimaryFolder };
  struct File {
    Place place;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    bool with_appdata;
    Config expected;
    std::string warning_contains;              // empty: no warning
    std::string exact_warning;                 // checked when not empty
    std::optional<std::string> primary_after;  // the primary file's bytes afterwards
  };
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const Case cases[] = {
      {"none", {}, true, default_config(), "", "", std::nullopt},
      {"none, no APPDATA", {}, false, default_config(), "", "", std::nullopt},
      {"valid primary", {{Place::Primary, valid}}, true, custom, "", "", valid},
      {"old-layout primary",
       {{Place::Primary, R"({"triggerKey": " G ", "toggleKey": "Ins"})"}},
       true,
       [] {
         Config c = default_config();
         c.drag.triggerKey = "g";
         return c;
       }(),
       "",
       "",
       R"({"triggerKey": " G ", "toggleKey": "Ins"})"},
      {"unreadable JSON, legacy not tried",
       {{Place::Primary, "{not json"}, {Place::Legacy1, valid}},
       true,
       default_config(),
       "parse error",
       "",
       "{not json"},
      {"invalid settings",
       {{Place::Primary, R"({"toggleKey": "escape"})"}},
       true,
       default_config(),
       "",
       // The sentence's own full stop ends it; no second one is added.
       warning_head + "Choose a supported toggle key other than Escape" + warning_tail,
       R"({"toggleKey": "escape"})"},
      {"nested too deeply",
       {{Place::Primary, deep}},
       true,
       default_config(),
       "64 levels",
       "",
       deep},
      {"not UTF-8",
       {{Place::Primary, "{\"toggleKey\": \"\xFF\"}"}},
       true,
       default_config(),
       "UTF-8",
       "",
       "{\"toggleKey\": \"\xFF\"}"},
      {"primary is a folder",
       {{Place::PrimaryFolder, ""}, {Place::Legacy1, valid}},
       true,
       default_config(),
       "(os error ",
       "",
       std::nullopt},
      {"first legacy moved", {{Place::Legacy1, valid}}, true, custom, "", "", valid},
      {"second legacy moved", {{Place::Legacy2, valid}}, true, custom, "", "", valid},
      {"first legacy wins",
       {{Place::Legacy1, valid}, {Place::Legacy2, valid_other}},
       true,
       custom,
       "",
       "",
       valid},
      {"bad first legacy stops the search",
       {{Place::Legacy1, "[1, 2"}, {Place::Legacy2, valid}},
       true,
       default_config(),
       "parse error",
       "",
       std::nullopt},
      {"legacy ignored without APPDATA",
       {{Place::Legacy1, valid}},
       false,
       default_config(),
       "",
       "",
       std::nullopt},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path appdata = folder.path() / "appdata";
    const fs::path primary = data / "macro-config.json";
    const fs::path legacy1 = appdata / "Vorlas Drag Macro" / "macro-config.json";
    const fs::path legacy2 = appdata / "vorlas-drag-macro" / "macro-config.json";
    for (const File& f : c.files) {
      switch (f.place) {
        case Place::Primary:
          write_bytes(primary, f.text);
          break;
        case Place::Legacy1:
          write_bytes(legacy1, f.text);
          break;
        case Place::Legacy2:
          write_bytes(legacy2, f.text);
          break;
        case Place::PrimaryFolder:
          fs::create_directories(primary);
          break;
      }
    }
    const LoadedSettings loaded =
        load_settings(data, c.with_appdata ? std::optional<fs::path>(appdata) : std::nullopt);
    EXPECT_EQ(loaded.config, c.expected);
    if (!c.exact_warning.empty()) {
      EXPECT_EQ(loaded.warning, c.exact_warning);
    } else if (c.warning_contains.empty()) {
      EXPECT_EQ(loaded.warning, "");
    } else {
      EXPECT_EQ(loaded.warning.rfind(warning_head, 0), 0u) << loaded.warning;
      EXPECT_NE(loaded.warning.find(c.warning_contains), std::string::npos) << loaded.warning;
      EXPECT_EQ(loaded.warning.substr(loaded.warning.size() - warning_tail.size()), warning_tail);
    }
    if (c.primary_after) {
      EXPECT_EQ(read_bytes(primary), *c.primary_after);
    } else if (!fs::is_directory(primary)) {
      EXPECT_FALSE(fs::exists(primary));
    }
    // Files in the older locations are never changed or removed.
    for (const File& f : c.files) {
      if (f.place == Place::Legacy1) {
        EXPECT_EQ(read_bytes(legacy1), f.text);
      } else if (f.place == Place::Legacy2) {
        EXPECT_EQ(read_bytes(legacy2), f.text);
      }
    }
    EXPECT_FALSE(fs::exists(data / "macro-config.json.tmp"));
  }
}

// Something other than a readable settings file in the primary file's place: the start
// neither blocks nor reads without end, the warning says why, and the folder is left as it
// was (no legacy file is moved in).
TEST(LoadSettings, HostileFileIsRefusedQuicklyAndLeftUntouched) {
  const std::string head = "Saved settings could not be loaded: ";
  for (const testing::Hostile kind : testing::ALL_HOSTILE) {
    SCOPED_TRACE(testing::describe(kind));
    ScratchFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path appdata = folder.path() / "appdata";
    const fs::path primary = data / SETTINGS_FILE_NAME;
    testing::make_hostile(primary, kind);
    write_bytes(appdata / "Vorlas Drag Macro" / SETTINGS_FILE_NAME, "{}");
    const auto before = testing::folder_record(folder.path());

    auto loaded = std::make_shared<LoadedSettings>();
    ASSERT_TRUE(testing::returns_within(
        [loaded, data, appdata] { *loaded = load_settings(data, appdata); },
        std::chrono::seconds(10), [primary] { testing::open_pipe_writer(primary); }))
        << "the load blocked";
    EXPECT_EQ(loaded->config, default_config());
    EXPECT_EQ(loaded->loaded_from, fs::path());
    std::string reason;
    switch (kind) {
      case testing::Hostile::Folder:
        reason = "(os error ";
        break;
      case testing::Hostile::Oversize:
        reason = "the file is larger than 1 MiB";
        break;
      default:
        reason = "the path is a pipe, device or socket, not a regular file";
        break;
    }
    EXPECT_EQ(loaded->warning.rfind(head, 0), 0u) << loaded->warning;
    EXPECT_NE(loaded->warning.find(reason), std::string::npos) << loaded->warning;
    EXPECT_EQ(testing::folder_record(folder.path()), before);
  }
}

// The limit is on size alone: a valid file of exactly the limit loads.
TEST(LoadSettings, FileOfExactlyTheLimitLoads) {
  ScratchFolder folder;
  Config custom = default_config();
  custom.toggleKey = "f8";
  std::string text = config_to_string(custom, json::Style::Pretty);
  text.resize(platform::MAX_READ_BYTES, ' ');
  write_bytes(folder.path() / SETTINGS_FILE_NAME, text);
  const LoadedSettings loaded = load_settings(folder.path(), std::nullopt);
  EXPECT_EQ(loaded.warning, "");
  EXPECT_EQ(loaded.config, custom);
}

}  // namespace
}  // namespace vorla
