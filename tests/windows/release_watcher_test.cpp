// The end of a program that holds an output, as Task Manager ends it (TerminateProcess, no
// message to the program), seen from another program of the same Wine desktop: its watcher,
// wherever the program runs (in a job or not), releases what it held, and only that, and ends
// with it.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "support/scratch_folder.hpp"
#include "support/started_program.hpp"
#include "support/win32_windows.hpp"

namespace vorla {
namespace {

using namespace std::chrono_literals;

bool held(int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; }

void send_button(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

// Waits for the condition; false when it did not come within a deadline that only catches a
// hang.
template <typename Condition>
bool wait_for(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::wstring wine_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

// A job for the programs that a test starts in it; `lets_go` lets a process of it start
// another outside it.
class Job {
 public:
  explicit Job(bool lets_go) : handle_(CreateJobObjectW(nullptr, nullptr)) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = lets_go ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0;
    if (handle_ != nullptr && !SetInformationJobObject(handle_, JobObjectExtendedLimitInformation,
                                                       &limits, sizeof limits)) {
      CloseHandle(handle_);
      handle_ = nullptr;
    }
  }
  ~Job() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// A program started without a console or standard handles, in `job` unless that is null; at
// the end it and its watcher are ended if they still run.
class Started {
 public:
  explicit Started(const std::string& program, const std::wstring& arguments = L"",
                   HANDLE job = nullptr)
      : exe_name_(std::filesystem::path(program).filename().wstring()) {
    std::wstring command = L"\"" + wine_path(program) + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ok_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                         CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                         &process_) != 0;
    if (!ok_) return;
    if (job != nullptr && !AssignProcessToJobObject(job, process_.hProcess)) {
      ADD_FAILURE() << "the program could not be put in its job";
      kill();
    }
    ResumeThread(process_.hThread);
  }
  ~Started() {
    if (!ok_) return;
    testing::end_with_watcher(process_.hProcess, process_.dwProcessId, exe_name_, killed_);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool ok() const { return ok_; }
  DWORD id() const { return process_.dwProcessId; }
  // Its exit code, or STILL_ACTIVE while it runs.
  DWORD exit_code() const {
    DWORD code = 1000;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  void kill() {
    killed_ = true;
    TerminateProcess(process_.hProcess, 1);
  }

  // Its watcher, once it runs: a handle to wait on and to ask for its job (which Wine answers
  // only with full query rights), or null.
  HANDLE open_watcher() const {
    DWORD watcher = 0;
    wait_for([&] { return (watcher = testing::child_named(id(), exe_name_)) != 0; });
    return watcher == 0 ? nullptr
                        : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, watcher);
  }

 private:
  std::wstring exe_name_;
  PROCESS_INFORMATION process_ = {};
  bool ok_ = false;
  bool killed_ = false;
};

bool running(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// Where the program runs: in no job, or in one that lets its processes start others outside
// it or not; and whether the system refuses the watcher a job of its own, as Windows does
// inside a job that sets UI limits (a job nests inside another only where neither does).
struct Place {
  const char* name;
  bool in_job = false;
  bool job_lets_go = false;
  bool refuses_own_job = false;
  bool watcher_in_programs_job = false;
};

TEST(ReleaseWatcher, AKilledProgramsHeldDragOutputIsReleasedAndNothingElse) {
  const Place places[] = {
      {.name = "no job"},
      {.name = "a job that lets it go", .in_job = true, .job_lets_go = true},
      {.name = "a job that holds it", .in_job = true, .watcher_in_programs_job = true},
      {.name = "a job that holds it, and no job of its own",
       .in_job = true,
       .refuses_own_job = true,
       .watcher_in_programs_job = true},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    ASSERT_FALSE(held(VK_LBUTTON));
    // Whatever the case leaves down is released at its end.
    struct Released {
      ~Released() {
        for (const auto& [key, up] :
             {std::pair{VK_LBUTTON, MOUSEEVENTF_LEFTUP}, {VK_RBUTTON, MOUSEEVENTF_RIGHTUP}}) {
          if (held(key)) send_button(up);
        }
      }
    } released;
    Job job(place.job_lets_go);
    ASSERT_NE(job.handle(), nullptr);
    Started program(VORLA_BINARY_DIR "/tests/vorla_drag_hold.exe",
                    place.refuses_own_job ? L"--refuse-own-job" : L"",
                    place.in_job ? job.handle() : nullptr);
    ASSERT_TRUE(program.ok());
    // Armed, "f" pressed: the drag output "left" goes down and stays down.
    ASSERT_TRUE(wait_for([&] { return held(VK_LBUTTON) || program.exit_code() != STILL_ACTIVE; }));
    ASSERT_EQ(program.exit_code(), STILL_ACTIVE) << "(2: it could not start its watcher)";
    HANDLE watcher = program.open_watcher();
    ASSERT_NE(watcher, nullptr);
    BOOL in_job = FALSE;
    ASSERT_TRUE(IsProcessInJob(watcher, job.handle(), &in_job));
    EXPECT_EQ(in_job != FALSE, place.watcher_in_programs_job);
    // Another program's button, held across the kill.
    send_button(MOUSEEVENTF_RIGHTDOWN);
    ASSERT_TRUE(wait_for([] { return held(VK_RBUTTON); }));

    ASSERT_TRUE(running(watcher)) << "the watcher ended before its program";
    program.kill();
    const DWORD ended = WaitForSingleObject(watcher, 30'000);
    DWORD code = 1000;
    GetExitCodeProcess(watcher, &code);
    CloseHandle(watcher);
    ASSERT_EQ(ended, WAIT_OBJECT_0) << "the watcher outlived the program";
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(wait_for([] { return !held(VK_LBUTTON); }));
    EXPECT_TRUE(held(VK_RBUTTON));
  }
}

// The program itself starts its watcher, which ends with it.
TEST(ReleaseWatcher, TheProgramsWatcherEndsWithIt) {
  testing::ScratchFolder folder;
  SetEnvironmentVariableW(L"VORLA_TEST_DATA_DIR", folder.path().wstring().c_str());
  Started program(VORLA_BINARY_DIR "/vorla-macro.exe");
  SetEnvironmentVariableW(L"VORLA_TEST_DATA_DIR", nullptr);
  ASSERT_TRUE(program.ok());
  HANDLE watcher = program.open_watcher();
  ASSERT_NE(watcher, nullptr);
  // Ended once it runs, past the start of its watcher, whose own way to its end is checked.
  ASSERT_NE(testing::wait_for_window(program.id(), L"VorlaMacroEvents", false, 30s), nullptr);
  ASSERT_TRUE(running(watcher)) << "the watcher ended before its program";
  program.kill();
  EXPECT_EQ(WaitForSingleObject(watcher, 30'000), WAIT_OBJECT_0);
  DWORD code = 1000;
  GetExitCodeProcess(watcher, &code);
  CloseHandle(watcher);
  EXPECT_EQ(code, 0u);
}

// A program ended inside the call that starts its watcher, when the watcher is made and not
// yet let run: the watcher ends with it instead of staying, suspended, for good.
TEST(ReleaseWatcher, AProgramEndedWhileItStartsItsWatcherTakesTheWatcherWithIt) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  std::wstring command =
      L"\"" + wine_path(VORLA_BINARY_DIR "/tests/vorla_watcher_start_cut.exe") + L"\"";
  PROCESS_INFORMATION program = {};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &program) != 0;
  CloseHandle(write);
  ASSERT_TRUE(started);
  // The watcher's process id, written once it is made.
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(read, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
  CloseHandle(read);
  const DWORD watcher_id = std::strtoul(line.c_str(), nullptr, 10);
  HANDLE watcher =
      watcher_id == 0 ? nullptr : OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, watcher_id);
  TerminateProcess(program.hProcess, 1);
  WaitForSingleObject(program.hProcess, 30'000);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  ASSERT_NE(watcher, nullptr) << "no watcher made: \"" << line << "\"";
  EXPECT_EQ(WaitForSingleObject(watcher, 30'000), WAIT_OBJECT_0);
  // Nothing this test started outlives it.
  TerminateProcess(watcher, 1);
  WaitForSingleObject(watcher, 30'000);
  CloseHandle(watcher);
}

}  // namespace
}  // namespace vorla
