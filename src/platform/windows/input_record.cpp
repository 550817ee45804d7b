#include "platform/windows/input_record.hpp"

namespace vorla::platform {
namespace {

DWORD button_flags(MouseButton button, bool down) {
  switch (button) {
    case MouseButton::Left:
      return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    case MouseButton::Right:
      return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    case MouseButton::Middle:
      return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
  }
  return 0;
}

}  // namespace

INPUT make_input_record(const SyntheticInput& input) {
  INPUT record{};
  if (input.kind == SyntheticInput::Kind::Key) {
    record.type = INPUT_KEYBOARD;
    record.ki.wVk = 0;
    record.ki.wScan = input.scan_code;
    record.ki.dwFlags = KEYEVENTF_SCANCODE;
    if (input.extended) record.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (!input.down) record.ki.dwFlags |= KEYEVENTF_KEYUP;
    record.ki.time = 0;
    record.ki.dwExtraInfo = SYNTHETIC_INPUT_MARKER;
    return record;
  }
  record.type = INPUT_MOUSE;
  record.mi.dx = 0;
  record.mi.dy = 0;
  record.mi.time = 0;
  record.mi.dwExtraInfo = SYNTHETIC_INPUT_MARKER;
  if (input.kind == SyntheticInput::Kind::Wheel) {
    // A negative delta travels in the unsigned field as its two's complement.
    record.mi.mouseData = static_cast<DWORD>(input.wheel_delta);
    record.mi.dwFlags = MOUSEEVENTF_WHEEL;
  } else {
    record.mi.mouseData = 0;
    record.mi.dwFlags = button_flags(input.button, input.down);
  }
  return record;
}

}  // namespace vorla::platform
