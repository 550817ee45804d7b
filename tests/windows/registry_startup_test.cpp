#include "platform/windows/registry_startup.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/startup.hpp"

namespace vorla::platform {
namespace {

// Reads the Run value straight from the registry, to see what the tool stored.
std::wstring stored_run_value() {
  wchar_t data[2048] = {};
  DWORD size = sizeof data;
  const LONG rc =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                   RUN_VALUE_NAME, RRF_RT_REG_SZ, nullptr, data, &size);
  return rc == ERROR_SUCCESS ? std::wstring(data) : std::wstring(L"<absent>");
}

TEST(RegistryTool, ArgumentQuoting) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"query", L"query"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a\tb", L"\"a\tb\""},
      {L"\"C:\\Program Files\\v.exe\"", L"\"\\\"C:\\Program Files\\v.exe\\\"\""},
      {L"a\\\\\"b", L"a\\\\\\\\\\\"b"},
      {L"C:\\dir with space\\", L"\"C:\\dir with space\\\\\""},
      {L"C:\\plain\\", L"C:\\plain\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_argument(c.in), std::wstring(c.out));
}

TEST(RegistryTool, RunFromTheSystemFolder) {
  auto path = registry_tool_path();
  ASSERT_TRUE(path) << path.error();
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  EXPECT_EQ(*path, std::wstring(system) + L"\\reg.exe");
}

TEST(RegistryTool, CreateQueryDeleteTheRunValue) {
  const std::filesystem::path exe = L"C:\\Program Files\\Vorl\u00e4 Macro\\vorla macro.exe";
  auto registration = make_registry_startup(exe);
  ASSERT_TRUE(registration->set(false));  // a clean start; absent already is fine

  EXPECT_FALSE(registration->query());
  ASSERT_TRUE(registration->set(true));
  // One argument with its quotes reached the tool.
  EXPECT_EQ(stored_run_value(), L"\"" + exe.wstring() + L"\"");
  EXPECT_TRUE(registration->query());
  // Letter case does not matter; another executable is not found.
  EXPECT_TRUE(make_registry_startup(
                  std::filesystem::path(L"c:\\PROGRAM FILES\\VORL\u00c4 MACRO\\VORLA MACRO.EXE"))
                  ->query());
  EXPECT_FALSE(make_registry_startup(std::filesystem::path(L"C:\\other\\vorla.exe"))->query());

  ASSERT_TRUE(registration->set(false));
  EXPECT_EQ(stored_run_value(), L"<absent>");
  EXPECT_FALSE(registration->query());
  EXPECT_TRUE(registration->set(false));  // deleting an absent value succeeds
}

TEST(RegistryTool, MissingExecutablePathGivesItsText) {
  auto registration = make_registry_startup(Error{"The system cannot find the file."});
  EXPECT_EQ(registration->set(true).error(), "The system cannot find the file.");
}

TEST(RegistryTool, OutputIsDecodedInTheConsoleCodePage) {
  // The tool writes in the console's code page: encode the expected line that way.
  const std::wstring line = L"    ZovevoDezoZozid    REG_SZ    \"C:\\Vorl\u00e4\\v.exe\"\r\n";
  const UINT code_page = GetOEMCP();
  char bytes[256] = {};
  const int n =
      WideCharToMultiByte(code_page, 0, line.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(output_names_path(bytes, L"c:\\VORL\u00c4\\v.exe"));
  EXPECT_FALSE(output_names_path(bytes, L"c:\\vorla\\v.exe"));
}

}  // namespace
}  // namespace vorla::platform
