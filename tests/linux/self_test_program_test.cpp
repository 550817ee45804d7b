// The program's self-test, run as the user runs it: the built executable with
// "--self-test" and a report path, on the X server.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vorla {
namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = VORLA_BINARY_DIR "/vorla-macro";

int run_program(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SelfTestProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vorla-self-test-program-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(SelfTestProgram, TwelveCompleteDryRunsWithTheListenerInstalled) {
  const fs::path report = folder_ / "not" / "yet" / "report.json";
  ASSERT_EQ(run_program(PROGRAM + " --start-minimized --self-test '" + report.string() +
                        "' --self-test '" + (folder_ / "second.json").string() + "'"),
            0);
  EXPECT_FALSE(fs::exists(folder_ / "second.json"));
  const std::string text = read_file(report);
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["sendsInputs"], false);
  EXPECT_EQ(json["runtime"], "C++20, native Linux/X11");
  ASSERT_EQ(json["runs"].size(), 12u);
  for (const auto& run : json["runs"]) {
    ASSERT_TRUE(run.is_object());
    EXPECT_EQ(run["dry"], true);
    // Lateness on a loaded machine can make a run "late"; that is a finding, not a failure.
    // A late cycle ends before the step that came too late, which is never sent, so only a
    // complete cycle has every step.
    if (run["status"] == "complete") {
      EXPECT_EQ(run["samples"].size(), 8u);
    } else {
      EXPECT_EQ(run["status"], "late");
      EXPECT_LE(run["samples"].size(), 8u);
    }
  }
  bool all_complete = true;
  for (const auto& run : json["runs"]) all_complete = all_complete && run["status"] == "complete";
  EXPECT_EQ(json["ok"], all_complete);
  std::vector<std::size_t> positions;
  for (const char* key : {"\"ok\"", "\"runs\"", "\"runtime\"", "\"sendsInputs\""}) {
    positions.push_back(text.find(key));
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(text.find("{\n  \"ok\": "), 0u);
}

TEST_F(SelfTestProgram, UnwritableReportPathGivesExitCodeOne) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "file") << "x";
  EXPECT_EQ(run_program(PROGRAM + " --self-test '" + (folder_ / "file" / "r.json").string() + "'"),
            1);
}

TEST_F(SelfTestProgram, WithoutAnXDisplayTheFailureReportSaysSo) {
  const fs::path report = folder_ / "report.json";
  ASSERT_EQ(run_program("env -u DISPLAY " + PROGRAM + " --self-test '" + report.string() + "'"), 1);
  EXPECT_EQ(read_file(report),
            "{\n  \"error\": \"Could not connect to the X display to watch the keyboard and "
            "mouse.\",\n  \"ok\": false\n}");
}

// The program names every failure in one line on standard error and leaves no temporary
// file of the report beside an unusable path or in its working folder.
TEST_F(SelfTestProgram, UnusableReportPathIsNamedOnStandardErrorAndLeavesNothingBehind) {
  fs::create_directories(folder_ / "work");
  fs::create_directories(folder_ / "a folder");
  const fs::path said = folder_ / "stderr.txt";
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"empty path", ""},
      {"folder as the path", (folder_ / "a folder").string()},
      {"folder that cannot be written", "/proc/vorla-report.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string command = "cd '" + (folder_ / "work").string() + "' && " + PROGRAM +
                                " --self-test '" + c.path + "' 2>'" + said.string() + "'";
    EXPECT_EQ(run_program(command), 1);
    const std::string line = read_file(said);
    const std::string head = "vorla-macro: self-test failed: the report could not be written to \"" +
                             c.path + "\": ";
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_NE(line.find(" (os error "), std::string::npos) << line;
  }
  fs::remove(said);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    left.push_back(entry.path().lexically_relative(folder_).generic_string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a folder", "work"}));
}

}  // namespace
}  // namespace vorla
