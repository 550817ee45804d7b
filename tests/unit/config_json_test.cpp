#include "config/config_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "platform/files.hpp"

#ifndef _WIN32
#include <errno.h>

#include "support/file_size_limit.hpp"
#endif

namespace vorla {
namespace {

namespace fs = std::filesystem;

const char* const DEFAULT_PRETTY =
    "{\n"
    "  \"version\": 2,\n"
    "  \"selectedMode\": \"drag\",\n"
    "  \"toggleKey\": \"insert\",\n"
    "  \"drag\": {\n"
    "    \"triggerKey\": \"f\",\n"
    "    \"dragKey\": \"left\",\n"
    "    \"scrollDir\": \"down\",\n"
    "    \"delayMs\": 4,\n"
    "    \"settleMs\": 15\n"
    "  },\n"
    "  \"double\": {\n"
    "    \"triggerKey\": \"v\",\n"
    "    \"editKey\": \"f\",\n"
    "    \"selectKey\": \"left\",\n"
    "    \"confirmKey\": \"f\",\n"
    "    \"confirmMode\": \"release\",\n"
    "    \"keyHoldMs\": 10,\n"
    "    \"editDelayMs\": 35,\n"
    "    \"selectHoldMs\": 30,\n"
    "    \"confirmDelayMs\": 15,\n"
    "    \"betweenEditsMs\": 70,\n"
    "    \"cooldownMs\": 150,\n"
    "    \"maxLatenessMs\": 25,\n"
    "    \"repeatWhileHeld\": false\n"
    "  }\n"
    "}";

const char* const DEFAULT_COMPACT =
    R"({"version":2,"selectedMode":"drag","toggleKey":"insert",)"
    R"("drag":{"triggerKey":"f","dragKey":"left","scrollDir":"down","delayMs":4,"settleMs":15},)"
    R"("double":{"triggerKey":"v","editKey":"f","selectKey":"left","confirmKey":"f",)"
    R"("confirmMode":"release","keyHoldMs":10,"editDelayMs":35,"selectHoldMs":30,)"
    R"("confirmDelayMs":15,"betweenEditsMs":70,"cooldownMs":150,"maxLatenessMs":25,)"
    R"("repeatWhileHeld":false}})";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConfigJson, DefaultSettingsInBothForms) {
  const std::string pretty = config_to_string(default_config(), json::Style::Pretty);
  EXPECT_EQ(pretty, DEFAULT_PRETTY);
  EXPECT_EQ(pretty.size(), 531u);
  EXPECT_EQ(std::count(pretty.begin(), pretty.end(), '\n') + 1, 27);

  const std::string compact = config_to_string(default_config());
  EXPECT_EQ(compact, DEFAULT_COMPACT);
  EXPECT_EQ(compact.size(), 396u);
}

TEST(ConfigJson, ModesFlagsAndTextsAsWritten) {
  Config c = default_config();
  c.selectedMode = Mode::Double;
  c.doubleEdit.repeatWhileHeld = true;
  c.toggleKey = "a\"b\\c\td\x01\xc3\xa9";
  const std::string text = config_to_string(c);
  EXPECT_NE(text.find(R"("selectedMode":"double")"), std::string::npos);
  EXPECT_NE(text.find(R"("repeatWhileHeld":true)"), std::string::npos);
  EXPECT_NE(text.find("\"toggleKey\":\"a\\\"b\\\\c\\td\\u0001\xc3\xa9\""), std::string::npos);

  c.selectedMode = static_cast<Mode>(7);  // any value other than Double is written "drag"
  json::Writer w;
  mode_to_json(w, c.selectedMode);
  EXPECT_EQ(w.text(), "\"drag\"");
}

TEST(ConfigJson, TemporaryPathReplacesTheExtension) {
  EXPECT_EQ(temporary_path_for("d/macro-config.json"), fs::path("d/macro-config.json.tmp"));
  EXPECT_EQ(temporary_path_for("d/report.txt"), fs::path("d/report.json.tmp"));
  EXPECT_EQ(temporary_path_for("d/report"), fs::path("d/report.json.tmp"));
  EXPECT_EQ(temporary_path_for("d/.hidden"), fs::path("d/.hidden.json.tmp"));
  EXPECT_EQ(temporary_path_for("d/a.b.c"), fs::path("d/a.b.json.tmp"));
}

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("vorla-write-") + info->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(AtomicWrite, CreatesFoldersAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "a" / "b" / "macro-config.json";
  ASSERT_TRUE(write_json_file(target, default_config()).ok());
  EXPECT_EQ(read_file(target), DEFAULT_PRETTY);

  Config changed = default_config();
  changed.toggleKey = "home";
  const Status again = write_json_file(target, changed);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(read_file(target), config_to_string(changed, json::Style::Pretty));
  EXPECT_FALSE(fs::exists(dir_ / "a" / "b" / "macro-config.json.tmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "a" / "b"), fs::directory_iterator{}), 1);
}

TEST_F(AtomicWrite, WritesJsonValuesInThePrettyForm) {
  const fs::path target = dir_ / "report";
  ASSERT_TRUE(write_json_file(target, nlohmann::json::parse(R"({"ok":true,"a":[]})")).ok());
  EXPECT_EQ(read_file(target), "{\n  \"a\": [],\n  \"ok\": true\n}");
  EXPECT_FALSE(fs::exists(dir_ / "report.json.tmp"));
}

TEST_F(AtomicWrite, FailedWriteLeavesTheTargetUntouched) {
  const fs::path target = dir_ / "macro-config.json";
  fs::create_directories(dir_);
  std::ofstream(target) << "old";
  fs::create_directories(dir_ / "macro-config.json.tmp");  // the temporary file cannot be made
  const Status s = write_json_file(target, default_config());
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find(" (os error "), std::string::npos) << s.error();
  EXPECT_EQ(s.error().back(), ')');
  EXPECT_EQ(read_file(target), "old");
  // Not made by this write, so not removed by it.
  EXPECT_TRUE(fs::is_directory(dir_ / "macro-config.json.tmp"));
}

// A target that cannot be replaced (a folder, an empty path, a path ending in a separator)
// leaves no temporary file of this write beside it, nor in the working folder.
TEST_F(AtomicWrite, FailedMoveKeepsTheTargetAndLeavesNoTemporaryFile) {
  fs::create_directories(dir_ / "work");
  const fs::path saved = fs::current_path();
  fs::current_path(dir_ / "work");
  struct Case {
    const char* name;
    fs::path target;
  };
  const Case cases[] = {
      {"folder", dir_ / "folder"},
      {"folder holding a file", dir_ / "busy"},
      {"empty path", fs::path()},
      {"trailing separator", dir_ / "trailing" / ""},
  };
  fs::create_directories(dir_ / "folder");
  fs::create_directories(dir_ / "trailing");
  fs::create_directories(dir_ / "busy");
  std::ofstream(dir_ / "busy" / "inside") << "kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status s = write_json_file(c.target, default_config());
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find(" (os error "), std::string::npos) << s.error();
  }
  fs::current_path(saved);
  EXPECT_EQ(read_file(dir_ / "busy" / "inside"), "kept");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    left.push_back(entry.path().lexically_relative(dir_).generic_string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"busy", "busy/inside", "folder", "trailing", "work"}));
}

#ifndef _WIN32
// The temporary file opens but the disk fills while it is written (here the file-size limit
// stops the write half-way): the error is returned and the file that was opened is removed.
TEST_F(AtomicWrite, FailedWriteAfterTheOpenRemovesTheTemporaryFile) {
  const fs::path target = dir_ / "macro-config.json";
  fs::create_directories(dir_);
  std::ofstream(target) << "old";
  Status s;
  {
    testing::FileSizeLimit limit(100);
    s = write_json_file(target, default_config());
  }
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), platform::system_error_text(EFBIG));
  EXPECT_EQ(read_file(target), "old");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "macro-config.json.tmp")));
}
#endif

TEST_F(AtomicWrite, FolderThatCannotBeMadeIsReported) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  const Status s = write_json_file(dir_ / "file" / "sub" / "macro-config.json", default_config());
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find(" (os error "), std::string::npos) << s.error();
}

TEST(SystemErrorText, MessageWithoutLineBreaksThenTheCode) {
  for (int code : {2, 5}) {
    const std::string text = platform::system_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
#ifndef _WIN32
  EXPECT_EQ(platform::system_error_text(2), "No such file or directory (os error 2)");
#endif
}

}  // namespace
}  // namespace vorla
