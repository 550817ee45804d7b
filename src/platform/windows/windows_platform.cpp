// The Windows backend: QueryPerformanceCounter, a manual-reset event as the stop signal, a
// high-resolution waitable timer, thread priorities and SendInput.

#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/windows/input_record.hpp"
#include "platform/windows/release_watcher.hpp"
#include "platform/windows/win32_handle.hpp"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace vorla::platform {
namespace {

constexpr const char* INPUT_REFUSED =
    "Windows rejected an input. Run the app with the same permissions as your game.";

class Win32Stop final : public StopEvent {
 public:
  explicit Win32Stop(HANDLE event) : event_(event) {}
  ~Win32Stop() override { CloseHandle(event_); }
  Win32Stop(const Win32Stop&) = delete;
  Win32Stop& operator=(const Win32Stop&) = delete;

  void set() override { SetEvent(event_); }
  void reset() override { ResetEvent(event_); }
  void wait() override { WaitForSingleObject(event_, INFINITE); }
  HANDLE handle() const { return event_; }

 private:
  HANDLE event_;
};

class Win32Timer final : public PreciseTimer {
 public:
  explicit Win32Timer(HANDLE timer) : timer_(timer) {}
  ~Win32Timer() override { CloseHandle(timer_); }
  Win32Timer(const Win32Timer&) = delete;
  Win32Timer& operator=(const Win32Timer&) = delete;

  bool arm(std::int64_t due_100ns) override {
    LARGE_INTEGER due;
    due.QuadPart = -due_100ns;  // negative: relative to now
    return SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != 0;
  }

  TimerWait wait(StopEvent& stop) override {
    auto* event = dynamic_cast<Win32Stop*>(&stop);
    if (event == nullptr) return TimerWait::Failed;
    // The stop event first: when both are signalled the lower index is reported.
    const HANDLE handles[2] = {event->handle(), timer_};
    switch (WaitForMultipleObjects(2, handles, FALSE, INFINITE)) {
      case WAIT_OBJECT_0:
        return TimerWait::Stop;
      case WAIT_OBJECT_0 + 1:
        return TimerWait::Timer;
      default:
        return TimerWait::Failed;
    }
  }

  void cancel() override { CancelWaitableTimer(timer_); }

 private:
  HANDLE timer_;
};

class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart;
  }

  MonoTime now() override {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the remainder apart, so the product never overflows.
    const std::int64_t ticks = counter.QuadPart;
    const std::int64_t seconds = ticks / frequency_;
    const std::int64_t rest = ticks % frequency_;
    return std::chrono::seconds(seconds) +
           std::chrono::nanoseconds(rest * 1'000'000'000 / frequency_);
  }

  Result<std::unique_ptr<StopEvent>> create_stop_event() override {
    auto event = check_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return error(event.error());
    return std::unique_ptr<StopEvent>(new Win32Stop(*event));
  }

  Result<std::unique_ptr<PreciseTimer>> create_timer() override {
    auto timer = check_handle(CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!timer) return error(timer.error());
    return std::unique_ptr<PreciseTimer>(new Win32Timer(*timer));
  }

  int thread_priority() override {
    const int priority = GetThreadPriority(GetCurrentThread());
    return priority == THREAD_PRIORITY_ERROR_RETURN ? PRIORITY_NORMAL : priority;
  }

  bool set_thread_priority(int priority) override {
    return SetThreadPriority(GetCurrentThread(), priority) != 0;
  }

  void spin_pause() override { YieldProcessor(); }

  Status send_input(const SyntheticInput& input) override {
    INPUT record = make_input_record(input);
    note_output_before_send(input);
    if (SendInput(1, &record, sizeof(INPUT)) != 1) return error(INPUT_REFUSED);
    note_output_sent(input);
    return {};
  }

  bool own_window_focused() override {
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    return process == GetCurrentProcessId();
  }

  void name_current_thread(const char* name) override {
    // Present from Windows 10 version 1607 on; looked up so older systems still start.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description == nullptr) return;
    std::wstring wide;
    for (const char* c = name; *c != '\0'; ++c) wide += static_cast<wchar_t>(*c);  // ASCII names
    set_description(GetCurrentThread(), wide.c_str());
  }

 private:
  std::int64_t frequency_ = 1;
};

}  // namespace

std::shared_ptr<Platform> native_platform() {
  static const std::shared_ptr<Platform> platform = std::make_shared<WindowsPlatform>();
  return platform;
}

// Windows answers from the foreground window itself.
void set_own_window_focused(bool) {}

}  // namespace vorla::platform
