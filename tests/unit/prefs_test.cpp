#include "app/prefs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/hostile_files.hpp"
#include "support/scratch_folder.hpp"

namespace vorla {
namespace {

using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

Prefs flags(bool tray, bool minimized, bool launch, bool release) {
  return Prefs{tray, minimized, launch, release};
}

TEST(ReadPrefs, StrictRules) {
  const Prefs defaults{};
  struct Case {
    std::string text;
    Prefs expected;
  };
  const Case cases[] = {
      {R"({"minimizeToTray": false, "extra": {"a": [1, 2]}})", flags(false, false, false, true)},
      {R"({"startMinimized":true,"launchOnStartup":true,"releaseUiInTray":false,
           "minimizeToTray":false})",
       flags(false, true, true, false)},
      {" \t\r\n{\"startMinimized\": true} \n\t", flags(true, true, false, true)},
      {R"({"unknown": null, "unknown": 5, "MinimizeToTray": "x"})", defaults},
      {R"({"minimizeTo\u0054ray": false})", flags(false, false, false, true)},
      {"[false]", flags(false, false, false, true)},
      {"[false, true, true, false]", flags(false, true, true, false)},
      {"[]", defaults},
      {"{}", defaults},
      // Every failure gives all four defaults, whatever was read before it.
      {"[false, true, true, false, true]", defaults},
      {"[true, true, true, true, true]", defaults},
      {"[false, null]", defaults},
      {"[false, [true]]", defaults},
      {R"({"minimizeToTray": false, "minimizeToTray": false})", defaults},
      {R"({"startMinimized": true, "minimizeToTray": null})", defaults},
      {R"({"startMinimized": true, "minimizeToTray": "true"})", defaults},
      {R"({"startMinimized": true, "minimizeToTray": 0})", defaults},
      {R"({"startMinimized": true, "minimizeToTray": {}})", defaults},
      {R"({"startMinimized": true,})", defaults},
      {R"({"startMinimized": true} x)", defaults},
      {R"({"startMinimized": true}{})", defaults},
      {R"({"startMinimized": true, "extra": [1, 2,]})", defaults},
      {R"({"startMinimized": true, "extra": tru})", defaults},
      {"\xEF\xBB\xBF{\"startMinimized\": true}", defaults},
      {"{\"startMinimized\": true, \"x\xC3\": 1}", defaults},
      {"{\"startMinimized\": true} \xFF", defaults},
      {"{\"startMinimized\": true, \"x\": \"\xED\xA0\x80\"}", defaults},
      {"{\"startMinimized\": true} // note", defaults},
      {"\"text\"", defaults},
      {"true", defaults},
      {"null", defaults},
      {"", defaults},
      {"   ", defaults},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_prefs(c.text), c.expected) << c.text;
  }
}

TEST(ReadPrefs, FileInDataFolder) {
  ScratchFolder folder;
  EXPECT_EQ(read_prefs(folder.path()), Prefs{});  // no file
  EXPECT_EQ(read_prefs(folder.path() / "missing" / "deeper"), Prefs{});
  std::filesystem::create_directories(folder.path() / "prefs.json");  // a folder in its place
  EXPECT_EQ(read_prefs(folder.path()), Prefs{});
  std::filesystem::remove(folder.path() / "prefs.json");
  write_bytes(folder.path() / "prefs.json", "[false, true]");
  EXPECT_EQ(read_prefs(folder.path()), flags(false, true, false, true));
}

TEST(WritePrefs, ExactBytesAndNoTemporaryLeft) {
  ScratchFolder folder;
  const auto data_dir = folder.path() / "new" / "data";
  ASSERT_TRUE(write_prefs(data_dir, flags(false, true, false, true)));
  EXPECT_EQ(read_bytes(data_dir / "prefs.json"),
            "{\n"
            "  \"minimizeToTray\": false,\n"
            "  \"startMinimized\": true,\n"
            "  \"launchOnStartup\": false,\n"
            "  \"releaseUiInTray\": true\n"
            "}");
  EXPECT_FALSE(std::filesystem::exists(data_dir / "prefs.json.tmp"));
  EXPECT_EQ(read_prefs(data_dir), flags(false, true, false, true));

  EXPECT_EQ(prefs_to_compact_json(Prefs{}),
            R"({"minimizeToTray":true,"startMinimized":false,"launchOnStartup":false,)"
            R"("releaseUiInTray":true})");
}

// A pipe, an endless device, a huge file or a folder as "prefs.json": the defaults, at
// once, and the folder left as it was.
TEST(ReadPrefs, HostileFileGivesTheDefaultsQuicklyAndIsLeftUntouched) {
  for (const testing::Hostile kind : testing::ALL_HOSTILE) {
    SCOPED_TRACE(testing::describe(kind));
    ScratchFolder folder;
    const auto file = folder.path() / PREFS_FILE_NAME;
    testing::make_hostile(file, kind);
    const auto before = testing::folder_record(folder.path());
    auto read = std::make_shared<Prefs>(flags(false, true, true, false));
    const auto data_dir = folder.path();
    ASSERT_TRUE(testing::returns_within([read, data_dir] { *read = read_prefs(data_dir); },
                                        std::chrono::seconds(10),
                                        [file] { testing::open_pipe_writer(file); }))
        << "the read blocked";
    EXPECT_EQ(*read, Prefs{});
    EXPECT_EQ(testing::folder_record(folder.path()), before);
  }
}

}  // namespace
}  // namespace vorla
