// The program's self-test under Wine, run as the user runs it: the built executable with
// "--self-test" and a report path.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/scratch_folder.hpp"

namespace vorla {
namespace {

namespace fs = std::filesystem;

// The build folder as Wine sees it: the Unix root is drive Z.
std::wstring wine_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

// Runs the program; with `errors` its standard error goes to that file.
DWORD run_program(const std::wstring& arguments, const fs::path& errors = {}) {
  std::wstring command =
      L"\"" + wine_path(VORLA_BINARY_DIR "/vorla-macro.exe") + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  HANDLE error_file = INVALID_HANDLE_VALUE;
  if (!errors.empty()) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    error_file = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (error_file == INVALID_HANDLE_VALUE) return 1002;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = error_file;
  }
  PROCESS_INFORMATION process = {};
  const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr,
                                      error_file != INVALID_HANDLE_VALUE, 0, nullptr, nullptr,
                                      &startup, &process);
  if (error_file != INVALID_HANDLE_VALUE) CloseHandle(error_file);
  if (!created) return 1000;
  // A run that hangs is ended, well within the test's own time limit.
  if (WaitForSingleObject(process.hProcess, 90'000) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1001);
    WaitForSingleObject(process.hProcess, 30'000);
  }
  DWORD code = 1001;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SelfTestProgram, TwelveDryRunsHeadlessUnderWine) {
  const testing::ScratchFolder scratch;
  const fs::path folder = scratch.path();
  const fs::path report = folder / "missing" / "report.json";
  ASSERT_EQ(run_program(L"--self-test \"" + report.wstring() + L"\""), 0u);
  const std::string text = read_file(report);
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["sendsInputs"], false);
  EXPECT_EQ(json["runtime"], "C++20, native Windows");
  ASSERT_EQ(json["runs"].size(), 12u);
  for (const auto& run : json["runs"]) {
    ASSERT_TRUE(run.is_object());
    EXPECT_EQ(run["dry"], true);
    // A loaded machine may make a cycle late, which ends it before its last step; a
    // complete cycle has every step.
    if (run["status"] == "complete") {
      EXPECT_EQ(run["samples"].size(), 8u);
    } else {
      EXPECT_EQ(run["status"], "late");
    }
  }
  EXPECT_EQ(text.find("{\n  \"ok\": "), 0u);
  EXPECT_LT(text.find("\"runtime\""), text.find("\"sendsInputs\""));

  std::ofstream(folder / "file") << "x";
  EXPECT_EQ(run_program(L"--self-test \"" + (folder / "file" / "r.json").wstring() + L"\""), 1u);
}

// A folder as the report path: exit code 1 with one line on standard error that names the
// failure, and no temporary file left beside the folder. (The scratch folder goes without a
// check: under a loaded Wine the file that took the program's standard error was once still
// held open after the program had ended with its code, and its removal failed.)
TEST(SelfTestProgram, AFolderAsTheReportPathIsNamedOnStandardError) {
  const testing::ScratchFolder scratch;
  const fs::path folder = scratch.path();
  fs::create_directories(folder / "a folder");
  const fs::path errors = folder / "stderr.txt";
  EXPECT_EQ(run_program(L"--self-test \"" + (folder / "a folder").wstring() + L"\"", errors), 1u);
  const std::string line = read_file(errors);
  EXPECT_EQ(line.rfind("vorla-macro: self-test failed: the report could not be written to \"", 0),
            0u)
      << line;
  EXPECT_NE(line.find(" (os error "), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_FALSE(fs::exists(folder / "a folder.json.tmp"));
}

}  // namespace
}  // namespace vorla
