// The program's self-test under Wine, run as the user runs it: the built executable with
// "--self-test" and a report path.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace vorla {
namespace {

namespace fs = std::filesystem;

// The build folder as Wine sees it: the Unix root is drive Z.
std::wstring wine_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

DWORD run_program(const std::wstring& arguments) {
  std::wstring command =
      L"\"" + wine_path(VORLA_BINARY_DIR "/vorla-macro.exe") + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 1000;
  }
  WaitForSingleObject(process.hProcess, 120000);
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
  const fs::path folder = fs::temp_directory_path() / "vorla-self-test-program";
  fs::remove_all(folder);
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
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vorla
