// The program as a player starts it under Wine: one instance per session, a second start
// that hands over to the first, the tray's Quit, the claim's failure cases, and the release
// watcher's switch without its handles.

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "app/application.hpp"
#include "support/scratch_folder.hpp"
#include "support/started_program.hpp"
#include "support/win32_windows.hpp"

namespace vorla {
namespace {

using namespace std::chrono_literals;

constexpr UINT MSG_TRAY = WM_APP + 3;  // the tray icon's callback message

std::wstring wine_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// One run of the program with its standard error collected.
class Program {
 public:
  Program(const std::filesystem::path& data_dir, const std::wstring& arguments) {
    SetEnvironmentVariableW(L"VORLA_TEST_DATA_DIR", data_dir.wstring().c_str());
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    CreatePipe(&read_, &write_, &inherit, 0);
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = write_;
    startup.hStdOutput = write_;
    std::wstring command =
        L"\"" + wine_path(VORLA_BINARY_DIR "/vorla-macro.exe") + L"\" " + arguments;
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &process_) != 0;
    if (!started_) ADD_FAILURE() << "the program could not be started: error " << GetLastError();
    CloseHandle(write_);
    write_ = nullptr;
    SetEnvironmentVariableW(L"VORLA_TEST_DATA_DIR", nullptr);
  }
  ~Program() {
    if (started_) {
      testing::end_with_watcher(process_.hProcess, process_.dwProcessId, L"vorla-macro.exe",
                                /*killed=*/false);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(read_);
  }

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }

  // The exit code, or 1000 when it is still running after the wait.
  DWORD wait(std::chrono::milliseconds limit) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != 0) {
      return 1000;
    }
    DWORD code = 1001;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  // Everything written to standard error and output, once the program has ended: what the
  // pipe holds by then. Not read to its end, which a loaded Wine has been seen to hold back
  // after the program ended (the test then waited until its time limit).
  std::string output() {
    std::string text;
    char buffer[512];
    DWORD waiting = 0;
    while (PeekNamedPipe(read_, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      DWORD got = 0;
      if (!ReadFile(read_, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      text.append(buffer, got);
    }
    return text;
  }

  // A top-level window of the program with the class name (hidden ones too); visible_only
  // asks for a shown one.
  HWND window(const wchar_t* class_name, bool visible_only = false) const {
    return testing::find_window(process_.dwProcessId, class_name, visible_only);
  }

  HWND wait_window(const wchar_t* class_name, bool visible_only = false) const {
    return testing::wait_for_window(process_.dwProcessId, class_name, visible_only, 30s);
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
};


// How many processes `parent` started (ended ones that the system still lists included).
int children_of(DWORD parent) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int children = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent) ++children;
  }
  CloseHandle(snapshot);
  return children;
}

bool gone(HWND window) {
  for (int i = 0; i < 200 && IsWindow(window) && IsWindowVisible(window); ++i) {
    std::this_thread::sleep_for(25ms);
  }
  return !IsWindow(window) || !IsWindowVisible(window);
}

TEST(ProgramInstance, SecondStartShowsTheFirstAndQuitEndsWithZero) {
  testing::ScratchFolder folder;
  Program first(folder.path(), L"--start-minimized");
  ASSERT_TRUE(first.started());
  // Running once its listener and its tray are up; started hidden, no notice yet.
  ASSERT_NE(first.wait_window(L"VorlaMacroEvents"), nullptr) << first.wait(0ms);
  HWND shell = first.wait_window(L"VorlaMacroShell");
  ASSERT_NE(shell, nullptr);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(first.window(L"#32770", true), nullptr);

  Program second(folder.path(), L"");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(60s), 0u);
  EXPECT_EQ(second.output(), "");

  // The first instance received the show request: where its window would be, the notice.
  HWND notice = first.wait_window(L"#32770", true);
  ASSERT_NE(notice, nullptr);
  const std::wstring text = testing::children_text(notice);
  EXPECT_NE(text.find(L"no window"), std::wstring::npos);
  EXPECT_NE(text.find((folder.path() / "macro-config.json").wstring()), std::wstring::npos);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "webview"));

  // Closed, it comes back from the tray: the left button's release, then the item "show".
  for (const auto& [message, wparam, lparam] :
       {std::tuple<UINT, WPARAM, LPARAM>{MSG_TRAY, 1, WM_LBUTTONUP}, {WM_COMMAND, 1, 0}}) {
    PostMessageW(notice, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(gone(notice));
    PostMessageW(shell, message, wparam, lparam);
    notice = first.wait_window(L"#32770", true);
    ASSERT_NE(notice, nullptr);
  }

  // The tray menu's Quit (its third item), while the notice is still up. The exit code comes
  // only after the engine's threads were joined.
  PostMessageW(shell, WM_COMMAND, 3, 0);
  EXPECT_EQ(first.wait(60s), 0u);
  EXPECT_EQ(first.output(), "");
}

TEST(ProgramInstance, ClaimThatCannotBeMadeEndsWithOneLineAndCode1) {
  testing::ScratchFolder folder;
  const std::wstring name = L"Local\\" + widen(INSTANCE_BASE_NAME);

  {  // The name taken by an object of another kind: the check cannot be made.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    Program program(folder.path(), L"");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(60s), 1u);
    EXPECT_EQ(program.output(),
              "vorla-macro: Could not check for another running instance: Windows error 6\r\n");
    CloseHandle(event);
  }
  {  // Held by an instance with other rights: already running, a quiet end.
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ACL acl;
    InitializeAcl(&acl, sizeof acl, ACL_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    HANDLE held = CreateMutexW(&attributes, FALSE, name.c_str());
    ASSERT_NE(held, nullptr);
    Program program(folder.path(), L"");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(60s), 0u);
    EXPECT_EQ(program.output(), "");
    CloseHandle(held);
  }
}

// The watcher's switch first, with other than the program's and the record's handle: one
// line and code 1 at once, before anything of the program runs (no watcher, nothing shown).
TEST(ProgramInstance, ReleaseWatcherSwitchWithoutItsTwoHandlesEndsWithOneLineAndCode1) {
  testing::ScratchFolder folder;
  // Were the program to run all the same, it would start hidden: no box waits for a click.
  testing::write_bytes(folder.path() / "prefs.json", R"({"startMinimized": true})");
  for (const wchar_t* values : {L"", L"1234", L"1234 5678 9"}) {
    SCOPED_TRACE(::testing::Message() << L"values: \"" << values << L"\"");
    Program program(folder.path(), std::wstring(L"--release-watcher ") + values);
    ASSERT_TRUE(program.started());
    const DWORD code = program.wait(30s);
    ASSERT_NE(code, 1000u) << "still running";
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(program.output(),
              "vorla-macro: --release-watcher needs the program's process handle and the "
              "record's handle.\r\n");
    EXPECT_EQ(children_of(program.id()), 0);
  }
}

}  // namespace
}  // namespace vorla
