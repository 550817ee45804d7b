// The self-test on the fake platform with a scripted listener: the reports, their member
// order, the exit codes, and checks whose runs store no report or never end.

#include "app/self_test.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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

}  // namespace
}  // namespace vorla
