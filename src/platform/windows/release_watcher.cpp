#include "platform/windows/release_watcher.hpp"

#include <windows.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/input_record.hpp"
#include "platform/windows/watcher_process.hpp"

namespace vorla::platform {

BOOL create_watcher_process(const wchar_t* path, wchar_t* command, DWORD flags,
                            STARTUPINFOEXW& startup, HANDLE, PROCESS_INFORMATION& process) {
  return CreateProcessW(path, command, nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &process);
}

CreateWatcherCall create_watcher = create_watcher_process;

namespace {

// The record the program shares with its watcher: one byte per key (by extended flag and
// scan code) and per mouse button, 1 while the program holds it.
struct HeldOutputs {
  std::uint8_t keys[2][256];
  std::uint8_t buttons[3];
};

// The program's view of the record: set by start_release_watcher, before any thread exists.
HeldOutputs* held_outputs = nullptr;

std::uint8_t* slot(HeldOutputs& held, const SyntheticInput& input) {
  switch (input.kind) {
    case SyntheticInput::Kind::Key:
      return input.scan_code <= 0xFF ? &held.keys[input.extended ? 1 : 0][input.scan_code]
                                     : nullptr;
    case SyntheticInput::Kind::Button:
      return &held.buttons[static_cast<std::size_t>(input.button)];
    case SyntheticInput::Kind::Wheel:
      return nullptr;
  }
  return nullptr;
}

void mark(const SyntheticInput& input, std::uint8_t held) {
  if (held_outputs == nullptr) return;
  if (std::uint8_t* byte = slot(*held_outputs, input)) {
    std::atomic_ref<std::uint8_t>(*byte).store(held, std::memory_order_relaxed);
  }
}

void send_release(SyntheticInput input) {
  input.down = false;
  INPUT record = make_input_record(input);
  SendInput(1, &record, sizeof record);
}

// Releases, with the program's own marker, every output the record shows held.
void release_recorded(HeldOutputs& held) {
  for (std::uint8_t button = 0; button < 3; ++button) {
    if (std::atomic_ref<std::uint8_t>(held.buttons[button]).load() == 0) continue;
    SyntheticInput input;
    input.kind = SyntheticInput::Kind::Button;
    input.button = static_cast<MouseButton>(button);
    send_release(input);
  }
  for (int extended = 0; extended < 2; ++extended) {
    for (int scan = 0; scan < 256; ++scan) {
      if (std::atomic_ref<std::uint8_t>(held.keys[extended][scan]).load() == 0) continue;
      SyntheticInput input;
      input.kind = SyntheticInput::Kind::Key;
      input.scan_code = static_cast<std::uint16_t>(scan);
      input.extended = extended != 0;
      send_release(input);
    }
  }
}

std::wstring handle_text(HANDLE handle) {
  return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

HANDLE parse_handle(const std::string& text) {
  std::uintptr_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value == 0) return nullptr;
  return reinterpret_cast<HANDLE>(value);
}

std::wstring own_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Sets whether the processes of the job end when its last handle is closed.
bool set_kill_on_close(HANDLE job, bool kill) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) !=
         0;
}

// Makes the watcher's process with exactly the two handles of `inherited` inherited (no
// standard handles, no console), in `job` from its start unless that is null, and out of the
// program's job where that job lets it go.
bool make_watcher(const std::wstring& path, std::wstring& command, HANDLE (&inherited)[2],
                  HANDLE job, PROCESS_INFORMATION& process) {
  const DWORD count = job == nullptr ? 1 : 2;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, count, 0, &size);
  std::vector<std::uintptr_t> storage(size / sizeof(std::uintptr_t) + 1);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, count, 0, &size)) return false;
  bool made = false;
  if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                sizeof inherited, nullptr, nullptr) &&
      (job == nullptr || UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST,
                                                   &job, sizeof job, nullptr, nullptr))) {
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = attributes;
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS;
    for (const DWORD breakaway : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
      if (create_watcher(path.c_str(), command.data(), flags | breakaway, startup, job, process)) {
        made = true;
        break;
      }
    }
  }
  DeleteProcThreadAttributeList(attributes);
  return made;
}

// Starts the watcher of `program` with the record.
//
// The system makes a new process suspended and lets it run only at the end of its starter's
// CreateProcessW: a program ended inside that call would leave a watcher that never runs and
// never ends. So the watcher starts in a job of its own that ends it with the job's only
// handle, the program's, and leaves that job's hold once it has been let run. (A program
// ended in between ends the watcher too, before it was needed: nothing is pressed before the
// watcher's start has returned.) Where the system will not give it a job of its own (inside
// a job that sets UI limits, as a job nests inside another only where neither does), it
// starts without one: then only an end inside that call leaves a watcher behind, one that
// never runs.
bool start_watcher_process(HANDLE program, HANDLE record) {
  const std::wstring path = own_path();
  if (path.empty()) return false;
  const std::string_view name = RELEASE_WATCHER_SWITCH;
  std::wstring command = L"\"" + path + L"\" " + std::wstring(name.begin(), name.end()) + L" " +
                         handle_text(program) + L" " + handle_text(record);
  HANDLE inherited[2] = {program, record};
  PROCESS_INFORMATION process = {};
  bool started;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr && set_kill_on_close(job, true) &&
      make_watcher(path, command, inherited, job, process)) {
    // Running now: from here on it outlives the program. Where the job would not let it go,
    // closing the job ends it, and the program goes on without a watcher.
    started = set_kill_on_close(job, false);
  } else {
    started = make_watcher(path, command, inherited, nullptr, process);
  }
  if (process.hProcess != nullptr) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (job != nullptr) CloseHandle(job);
  return started;
}

}  // namespace

bool start_release_watcher() {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE record = CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                     sizeof(HeldOutputs), nullptr);
  if (record == nullptr) return false;
  auto* view = static_cast<HeldOutputs*>(
      MapViewOfFile(record, FILE_MAP_WRITE, 0, 0, sizeof(HeldOutputs)));
  HANDLE program = nullptr;
  const bool duplicated =
      DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &program,
                      SYNCHRONIZE, TRUE, 0) != 0;
  const bool started = view != nullptr && duplicated && start_watcher_process(program, record);
  // The watcher has its own copies; ours would only leak into programs started later.
  if (duplicated) CloseHandle(program);
  CloseHandle(record);
  if (!started) {
    if (view != nullptr) UnmapViewOfFile(view);
    return false;
  }
  held_outputs = view;
  return true;
}

std::optional<int> run_release_watcher(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1] != RELEASE_WATCHER_SWITCH) return std::nullopt;
  if (arguments.size() != 4) {
    std::fprintf(stderr,
                 "vorla-macro: --release-watcher needs the program's process handle and the "
                 "record's handle.\n");
    std::fflush(stderr);
    return 1;
  }
  HANDLE program = parse_handle(arguments[2]);
  HANDLE record = parse_handle(arguments[3]);
  if (program == nullptr || record == nullptr) return 1;
  auto* held = static_cast<HeldOutputs*>(
      MapViewOfFile(record, FILE_MAP_READ, 0, 0, sizeof(HeldOutputs)));
  if (held == nullptr) return 1;
  if (WaitForSingleObject(program, INFINITE) != WAIT_OBJECT_0) return 1;
  release_recorded(*held);
  return 0;
}

void note_output_before_send(const SyntheticInput& input) {
  if (input.down) mark(input, 1);
}

void note_output_sent(const SyntheticInput& input) {
  if (!input.down) mark(input, 0);
}

}  // namespace vorla::platform
