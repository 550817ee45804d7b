// The self-test on the fake platform with a scripted listener: the reports, their member
// order, the exit codes, and checks whose runs store no report or never end.

#include "app/self_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "support/scripted_listener.hpp"

namespace vorla {
namespace {

namespace fs = std::filesystem;
using testing_support::ScriptedListener;

TEST(SelfTestSwitch, ReportPathFollowsTheFirstExactSwitch) {
  using Args = std::vector<std::string>;
  struct Case {
    Args arguments;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {{"vorla-macro", "--self-test", "r.json"}, "r.json"},
      {{"vorla-macro", "--start-minimized", "--self-test", "a", "--self-test", "b"}, "a"},
      {{"vorla-macro", "--self-test", "--start-minimized"}, "--start-minimized"},
      {{"vorla-macro", "--self-test"}, std::nullopt},
      {{"vorla-macro", "--Self-Test", "r.json"}, std::nullopt},
      {{"vorla-macro", "--self-test=r.json"}, std::nullopt},
      {{"vorla-macro"}, std::nullopt},
      {{}, std::nullopt},
      {{"--self-test", "first"}, "first"},  // the program path is scanned too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(self_test_report_path(c.arguments), c.path) << ::testing::PrintToString(c.arguments);
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vorla-self-test-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  int run(const fs::path& report, ScriptedListener::Start start = ScriptedListener::Start::Ready,
          std::string failure = "The listener failed.") {
    SelfTestSystem system{platform_,
                          [start, failure]() -> Result<std::unique_ptr<platform::InputListener>> {
                            return std::unique_ptr<platform::InputListener>(
                                std::make_unique<ScriptedListener>(start, failure));
                          }};
    // The program hands the path over as UTF-8 text.
    const std::u8string utf8 = report.u8string();
    return run_self_test(std::string(utf8.begin(), utf8.end()), system);
  }

  std::shared_ptr<platform::fake::FakePlatform> platform_ =
      std::make_shared<platform::fake::FakePlatform>();
  fs::path folder_;
};

TEST_F(SelfTest, TwelveCompleteDryRunsGiveTheSuccessReportInAMissingFolder) {
  const fs::path report = folder_ / "missing" / "report.json";
  ASSERT_EQ(run(report), 0);
  const std::string text = read_file(report);
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["ok"], true);
  EXPECT_EQ(json["sendsInputs"], false);
  EXPECT_EQ(json["runtime"], SELF_TEST_RUNTIME);
  ASSERT_EQ(json["runs"].size(), 12u);
  for (const auto& run : json["runs"]) {
    EXPECT_EQ(run["status"], "complete");
    EXPECT_EQ(run["dry"], true);
    EXPECT_EQ(run["samples"].size(), 8u);
  }
  // Pretty, members in ascending byte order, run objects too.
  EXPECT_EQ(text.rfind("{\n  \"ok\": true,\n  \"runs\": [\n    {\n      \"dry\": true,", 0), 0u)
      << text.substr(0, 80);
  EXPECT_LT(text.find("\"runs\""), text.find("\"runtime\""));
  EXPECT_LT(text.find("\"runtime\""), text.find("\"sendsInputs\""));
  EXPECT_NE(text.find("\"samples\": [\n        {\n          \"actual\": "), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_TRUE(platform_->accepted_inputs().empty());
}

TEST_F(SelfTest, UnwritableReportPathGivesExitCodeOne) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "file") << "x";
  EXPECT_EQ(run(folder_ / "file" / "report.json"), 1);
  EXPECT_FALSE(fs::exists(folder_ / "file" / "report.json"));
}

TEST_F(SelfTest, ListenerFailureGivesTheFailureReport) {
  const fs::path report = folder_ / "report.json";
  ASSERT_EQ(run(report, ScriptedListener::Start::Fail, "Could not reach the keyboard."), 1);
  EXPECT_EQ(read_file(report),
            "{\n  \"error\": \"Could not reach the keyboard.\",\n  \"ok\": false\n}");
}

TEST_F(SelfTest, ReportPathWithLettersBeyondAscii) {
  const fs::path report = folder_ / fs::path(u8"Vorl\u00e4 \u00fcber") / "report.json";
  ASSERT_EQ(run(report, ScriptedListener::Start::Fail, "x"), 1);
  EXPECT_EQ(read_file(report), "{\n  \"error\": \"x\",\n  \"ok\": false\n}");
}

// A run ended by a timer failure stores no report: its entry is absent, not a copy of the
// run before it, and "ok" is false.
TEST_F(SelfTest, ARunThatStoresNoReportGivesAnAbsentEntry) {
  platform_->fail_arm(20);  // within the third run (8 steps, one arm each)
  const fs::path report = folder_ / "report.json";
  ASSERT_EQ(run(report), 0);
  const auto json = nlohmann::json::parse(read_file(report));
  EXPECT_EQ(json["ok"], false);
  ASSERT_EQ(json["runs"].size(), 12u);
  int absent = 0;
  for (const auto& run : json["runs"]) {
    if (run.is_null()) {
      ++absent;
    } else {
      EXPECT_EQ(run["status"], "complete");
    }
  }
  EXPECT_EQ(absent, 1);
}

// A dry run that never ends: the failure report is written and the self-test returns 1
// instead of waiting on the worker.
TEST_F(SelfTest, DryCheckThatNeverEndsTimesOut) {
  platform_->push_timer_lateness(platform::fake::NEVER);
  const fs::path report = folder_ / "report.json";
  ASSERT_EQ(run(report), 1);
  EXPECT_EQ(read_file(report), "{\n  \"error\": \"Dry check timed out.\",\n  \"ok\": false\n}");
}

// Exit code 1 always comes with one line on standard error naming the failure, and a
// report that cannot be written leaves no temporary file of its own behind, in the
// report's folder or the working folder.
TEST_F(SelfTest, EveryFailureIsNamedOnStandardErrorAndLeavesNoTemporaryFile) {
  const std::string head = "vorla-macro: self-test failed: ";
  fs::create_directories(folder_ / "work");
  fs::create_directories(folder_ / "a folder");
  const fs::path saved = fs::current_path();
  fs::current_path(folder_ / "work");
  struct Case {
    const char* name;
    fs::path report;
    ScriptedListener::Start start;
    int code;
    std::vector<std::string> line_holds;  // empty: nothing on standard error
  };
  const std::string unwritable = "the report could not be written to \"";
  const Case cases[] = {
      {"success", folder_ / "ok.json", ScriptedListener::Start::Ready, 0, {}},
      {"listener failure", folder_ / "failed.json", ScriptedListener::Start::Fail, 1,
       {head + "Could not reach the keyboard.\n"}},
      {"folder as the path", folder_ / "a folder", ScriptedListener::Start::Ready, 1,
       {head + unwritable + (folder_ / "a folder").string() + "\": ", " (os error "}},
      {"empty path", fs::path(), ScriptedListener::Start::Ready, 1,
       {head + unwritable + "\": ", " (os error "}},
      {"listener failure and a folder as the path", folder_ / "a folder",
       ScriptedListener::Start::Fail, 1,
       {head + "Could not reach the keyboard. (and " + unwritable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const int code = run(c.report, c.start, "Could not reach the keyboard.");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    if (c.line_holds.empty()) {
      EXPECT_EQ(said, "");
      continue;
    }
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // one line
    EXPECT_EQ(said.rfind(head, 0), 0u) << said;
    for (const std::string& part : c.line_holds) {
      if (part.back() == '\n') {
        EXPECT_EQ(said, part);
      } else {
        EXPECT_NE(said.find(part), std::string::npos) << said;
      }
    }
  }
  fs::current_path(saved);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    left.push_back(entry.path().lexically_relative(folder_).generic_string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a folder", "failed.json", "ok.json", "work"}));
}

}  // namespace
}  // namespace vorla
