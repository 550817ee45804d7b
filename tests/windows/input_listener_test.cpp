// The Windows input listener on its own (no engine), under Wine: the naming rules of the
// hooks, injected input skipped, the session messages and the show broadcast, the quit.

#include <gtest/gtest.h>
#include <windows.h>
#include <wtsapi32.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/windows/hook_names.hpp"
#include "native/listener_tests.hpp"
#include "support/listener_run.hpp"

namespace vorla::platform {
namespace {

TEST(WindowsHookNames, KeysAreNamedByScanCodeAndExtendedFlagNumLockByVirtualKey) {
  struct Case {
    std::uint32_t vk, scan, flags;
    const char* name;  // nullptr: no name
  };
  const Case cases[] = {
      {VK_NUMLOCK, 0x45, 0, "numlock"},
      {VK_NUMLOCK, 0x45, LLKHF_EXTENDED, "numlock"},
      {VK_PAUSE, 0x45, 0, nullptr},
      {VK_NUMPAD8, 0x48, 0, "numpad8"},
      {VK_UP, 0x48, LLKHF_EXTENDED, "arrowup"},
      {0, 0x48, LLKHF_EXTENDED, "arrowup"},  // Wine: scan-code input has no virtual key
      {VK_F13, 0x64, 0, nullptr},
      {VK_LWIN, 0x5B, LLKHF_EXTENDED, nullptr},
      {VK_OEM_COMMA, 0x33, 0, nullptr},
      {VK_F10, 0x44, 0, "f10"},
      {VK_RMENU, 0x38, LLKHF_EXTENDED, "ralt"},
      {'A', 0x1E, LLKHF_ALTDOWN, "a"},
  };
  for (const Case& c : cases) {
    const auto name = keyboard_event_name(c.vk, c.scan, c.flags);
    if (c.name == nullptr) {
      EXPECT_FALSE(name.has_value()) << c.vk << " " << c.scan;
    } else {
      EXPECT_EQ(name.value_or("(none)"), c.name);
    }
  }
  EXPECT_EQ(xbutton_name(XBUTTON1 << 16).value_or(""), "mouse4");
  EXPECT_EQ(xbutton_name(XBUTTON2 << 16).value_or(""), "mouse5");
  EXPECT_FALSE(xbutton_name(3 << 16).has_value());
  EXPECT_FALSE(xbutton_name(0).has_value());
}

// A low-level keyboard hook of the test's own on a thread with a message loop. Installed
// before the listener's, it is called after it for every event (the newest hook runs first
// and passes the event on), so once it has seen an event the listener has handled it too.
class HookRecorder {
 public:
  struct Event {
    DWORD scan, flags;
    ULONG_PTR extra;
    bool down;
  };

  HookRecorder() {
    std::promise<DWORD> started;
    thread_ = std::thread([this, &started] {
      instance_ = this;
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, hook, GetModuleHandleW(nullptr), 0);
      started.set_value(GetCurrentThreadId());
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    });
    thread_id_ = started.get_future().get();
  }
  ~HookRecorder() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    instance_ = nullptr;
  }
  bool installed() const { return hook_ != nullptr; }

  std::vector<Event> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  static LRESULT CALLBACK hook(int code, WPARAM message, LPARAM data) {
    if (code >= 0 && instance_ != nullptr) {
      const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
      std::lock_guard lock(instance_->mutex_);
      instance_->events_.push_back({event->scanCode, event->flags, event->dwExtraInfo,
                                    message == WM_KEYDOWN || message == WM_SYSKEYDOWN});
      instance_->changed_.notify_all();
    }
    return CallNextHookEx(nullptr, code, message, data);
  }

  static inline HookRecorder* instance_ = nullptr;
  std::thread thread_;
  DWORD thread_id_ = 0;
  HHOOK hook_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

void send_key(Platform& platform, std::uint16_t scan, bool extended, bool down) {
  SyntheticInput input;
  input.kind = SyntheticInput::Kind::Key;
  input.scan_code = scan;
  input.extended = extended;
  input.down = down;
  ASSERT_TRUE(platform.send_input(input).ok());
}

// Another program's input: injected, without the marker.
void send_foreign_key(WORD scan, bool down) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = scan;
  input.ki.dwFlags = KEYEVENTF_SCANCODE | (down ? 0 : KEYEVENTF_KEYUP);
  ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

TEST(WindowsInputListener, InjectedKeysNeverReachTheListener) {
  HookRecorder recorder;
  ASSERT_TRUE(recorder.installed());
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());

  // The program's own output: marked, injected, and never taken for the user's keys.
  const auto platform = native_platform();
  send_key(*platform, 0x42, false, true);  // f8
  send_key(*platform, 0x42, false, false);
  send_key(*platform, 0x48, true, true);  // arrowup
  send_key(*platform, 0x48, true, false);

  send_foreign_key(0x2F, true);  // v
  send_foreign_key(0x2F, false);

  const auto seen = recorder.wait_for(6);
  ASSERT_EQ(seen.size(), 6u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NE(seen[i].flags & LLKHF_INJECTED, 0u);
    EXPECT_EQ(seen[i].extra, i < 4 ? SYNTHETIC_INPUT_MARKER : 0u);
  }
  EXPECT_EQ(seen[2].scan, 0x48u);
  EXPECT_NE(seen[2].flags & LLKHF_EXTENDED, 0u);
  // The listener handled every event before the recorder saw it, and reported none.
  EXPECT_TRUE(run.wait_for(1, 0ms).empty());
}

TEST(WindowsInputListener, SuspendEndOfSessionAndLockStopUnlockAndResumeDoNot) {
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());
  HWND window = FindWindowW(L"VorlaMacroEvents", L"VorlaMacroEvents");
  ASSERT_NE(window, nullptr);
  struct Message {
    UINT message;
    WPARAM wparam;
    bool stops;
  };
  const Message messages[] = {
      {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, false},
      {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, false},
      {WM_ENDSESSION, TRUE, false},
      {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, true},
      {WM_POWERBROADCAST, PBT_APMSUSPEND, true},
      {WM_QUERYENDSESSION, 0, true},
  };
  std::size_t stops = 0;
  for (const Message& m : messages) {
    SendMessageW(window, m.message, m.wparam, 0);
    if (m.stops) ++stops;
    EXPECT_EQ(run.wait_for(stops, 0ms).size(), stops) << m.message << " " << m.wparam;
  }
}

TEST(WindowsInputListener, ShowBroadcastReachesTheListenerWindow) {
  const std::string name = "VorlaMacro.ListenerTest." + std::to_string(GetCurrentProcessId());
  register_show_request(name);
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());
  EXPECT_TRUE(post_show_request(name));
  EXPECT_EQ(run.wait_for(1), (std::vector<std::string>{"show"}));
}

// A callback that throws inside the window procedure (the hooks are guarded alike): the
// exception never unwinds through the system's frames; the listener ends by itself, tears
// down its hooks and window, and only then hands the exception to its thread.
TEST(WindowsInputListener, AThrowingCallbackEndsTheListenerAfterItsTeardown) {
  ThrowingListenerRun run(false);
  ASSERT_TRUE(run.wait_ready().ok());
  HWND window = FindWindowW(L"VorlaMacroEvents", L"VorlaMacroEvents");
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  const bool ended_alone = run.ended_within(10s);
  const std::string how = run.join();
  ASSERT_TRUE(ended_alone);
  EXPECT_EQ(how, "the callback failed");
  EXPECT_EQ(FindWindowW(L"VorlaMacroEvents", L"VorlaMacroEvents"), nullptr);
}

}  // namespace
}  // namespace vorla::platform
