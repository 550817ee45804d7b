// The Windows backend under Wine: the input records, the stop event and the timer, the
// thread priority and SendInput itself.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "native/timing_tests.hpp"
#include "platform/platform.hpp"
#include "platform/windows/input_record.hpp"
#include "platform/windows/win32_handle.hpp"

namespace vorla::platform {
namespace {

SyntheticInput key(std::uint16_t scan, bool extended, bool down) {
  SyntheticInput input;
  input.kind = SyntheticInput::Kind::Key;
  input.scan_code = scan;
  input.extended = extended;
  input.down = down;
  return input;
}

SyntheticInput button(MouseButton which, bool down) {
  SyntheticInput input;
  input.kind = SyntheticInput::Kind::Button;
  input.button = which;
  input.down = down;
  return input;
}

SyntheticInput wheel(std::int32_t delta) {
  SyntheticInput input;
  input.kind = SyntheticInput::Kind::Wheel;
  input.wheel_delta = delta;
  return input;
}

TEST(InputRecord, KeysGoByScanCodeWithTheirFlags) {
  struct Case {
    const char* name;
    SyntheticInput input;
    WORD scan;
    DWORD flags;
  };
  const Case cases[] = {
      {"a down", key(0x1E, false, true), 0x1E, 0x0008},
      {"a up", key(0x1E, false, false), 0x1E, 0x0008 | 0x0002},
      {"numpad8 down", key(0x48, false, true), 0x48, 0x0008},
      {"arrowup down", key(0x48, true, true), 0x48, 0x0008 | 0x0001},
      {"ralt up", key(0x38, true, false), 0x38, 0x0008 | 0x0001 | 0x0002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const INPUT record = make_input_record(c.input);
    EXPECT_EQ(record.type, 1u);  // INPUT_KEYBOARD
    EXPECT_EQ(record.ki.wVk, 0);
    EXPECT_EQ(record.ki.wScan, c.scan);
    EXPECT_EQ(record.ki.dwFlags, c.flags);
    EXPECT_EQ(record.ki.time, 0u);
    EXPECT_EQ(record.ki.dwExtraInfo, ULONG_PTR{SYNTHETIC_INPUT_MARKER});
  }
}

TEST(InputRecord, MouseButtonsAndWheelNotches) {
  struct Case {
    const char* name;
    SyntheticInput input;
    DWORD flags;
    DWORD data;
  };
  const Case cases[] = {
      {"left down", button(MouseButton::Left, true), 0x0002, 0},
      {"left up", button(MouseButton::Left, false), 0x0004, 0},
      {"right down", button(MouseButton::Right, true), 0x0008, 0},
      {"right up", button(MouseButton::Right, false), 0x0010, 0},
      {"middle down", button(MouseButton::Middle, true), 0x0020, 0},
      {"middle up", button(MouseButton::Middle, false), 0x0040, 0},
      {"wheel up", wheel(120), 0x0800, 120},
      {"wheel down", wheel(-120), 0x0800, 0xFFFFFF88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const INPUT record = make_input_record(c.input);
    EXPECT_EQ(record.type, 0u);  // INPUT_MOUSE
    EXPECT_EQ(record.mi.dx, 0);
    EXPECT_EQ(record.mi.dy, 0);
    EXPECT_EQ(record.mi.mouseData, c.data);
    EXPECT_EQ(record.mi.dwFlags, c.flags);
    EXPECT_EQ(record.mi.time, 0u);
    EXPECT_EQ(record.mi.dwExtraInfo, ULONG_PTR{SYNTHETIC_INPUT_MARKER});
  }
  EXPECT_EQ(static_cast<std::int32_t>(make_input_record(wheel(-120)).mi.mouseData), -120);
}

TEST(InputRecord, RecordHasTheSizeSendInputExpects) {
  EXPECT_EQ(sizeof(INPUT), 40u);
}

// Wheel notches only: a key or a button sent here would reach every keyboard hook and
// window of the test desktop, where other test programs run at the same time.
TEST(WindowsPlatform, SendInputTakesTheRecord) {
  auto platform = native_platform();
  for (const SyntheticInput& input : {wheel(120), wheel(-120)}) {
    const Status sent = platform->send_input(input);
    EXPECT_TRUE(sent.ok()) << sent.error();
  }
}

TEST(WindowsPlatform, NullHandleGivesTheSystemsCode) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  const auto refused = check_handle(nullptr);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Windows error 8");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const auto accepted = check_handle(event);
  ASSERT_TRUE(accepted.ok());
  EXPECT_EQ(*accepted, event);
  CloseHandle(event);
}

TEST(WindowsPlatform, RaisedPriorityIsRestored) {
  std::thread([] {
    auto platform = native_platform();
    ASSERT_EQ(platform->thread_priority(), PRIORITY_NORMAL);
    ASSERT_TRUE(platform->set_thread_priority(PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(platform->thread_priority(), PRIORITY_ABOVE_NORMAL);
    ASSERT_TRUE(platform->set_thread_priority(PRIORITY_NORMAL));
    EXPECT_EQ(platform->thread_priority(), PRIORITY_NORMAL);
  }).join();
}

TEST(WindowsPlatform, ThreadNameIsTheThreadsDescription) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get_description == nullptr) GTEST_SKIP() << "no thread descriptions on this system";
  std::thread([get_description] {
    native_platform()->name_current_thread("macro-input-events");
    PWSTR description = nullptr;
    ASSERT_TRUE(SUCCEEDED(get_description(GetCurrentThread(), &description)));
    EXPECT_EQ(std::wstring(description), L"macro-input-events");
    LocalFree(description);
  }).join();
}

}  // namespace
}  // namespace vorla::platform

namespace vorla::platform {
namespace {

TEST(WindowsPlatform, OwnWindowInFrontIsSeen) {
  auto platform = native_platform();
  HWND window = CreateWindowExW(0, L"STATIC", L"focus probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_TRUE(platform->own_window_focused());
  DestroyWindow(window);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_FALSE(platform->own_window_focused());
}

}  // namespace
}  // namespace vorla::platform
