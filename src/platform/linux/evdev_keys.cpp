#include "platform/linux/evdev_keys.hpp"

#include <linux/input-event-codes.h>

namespace vorla::platform {

// clang-format off
const std::array<EvdevKey, KEY_COUNT> EVDEV_KEYS = {{
    {KEY_ESC, 0x01, 0}, {KEY_BACKSPACE, 0x0E, 0}, {KEY_TAB, 0x0F, 0}, {KEY_ENTER, 0x1C, 0},
    {KEY_CAPSLOCK, 0x3A, 0}, {KEY_SPACE, 0x39, 0},
    {KEY_A, 0x1E, 0}, {KEY_B, 0x30, 0}, {KEY_C, 0x2E, 0}, {KEY_D, 0x20, 0}, {KEY_E, 0x12, 0},
    {KEY_F, 0x21, 0}, {KEY_G, 0x22, 0}, {KEY_H, 0x23, 0}, {KEY_I, 0x17, 0}, {KEY_J, 0x24, 0},
    {KEY_K, 0x25, 0}, {KEY_L, 0x26, 0}, {KEY_M, 0x32, 0}, {KEY_N, 0x31, 0}, {KEY_O, 0x18, 0},
    {KEY_P, 0x19, 0}, {KEY_Q, 0x10, 0}, {KEY_R, 0x13, 0}, {KEY_S, 0x1F, 0}, {KEY_T, 0x14, 0},
    {KEY_U, 0x16, 0}, {KEY_V, 0x2F, 0}, {KEY_W, 0x11, 0}, {KEY_X, 0x2D, 0}, {KEY_Y, 0x15, 0},
    {KEY_Z, 0x2C, 0},
    {KEY_1, 0x02, 0}, {KEY_2, 0x03, 0}, {KEY_3, 0x04, 0}, {KEY_4, 0x05, 0}, {KEY_5, 0x06, 0},
    {KEY_6, 0x07, 0}, {KEY_7, 0x08, 0}, {KEY_8, 0x09, 0}, {KEY_9, 0x0A, 0}, {KEY_0, 0x0B, 0},
    {KEY_F1, 0x3B, 0}, {KEY_F2, 0x3C, 0}, {KEY_F3, 0x3D, 0}, {KEY_F4, 0x3E, 0},
    {KEY_F5, 0x3F, 0}, {KEY_F6, 0x40, 0}, {KEY_F7, 0x41, 0}, {KEY_F8, 0x42, 0},
    {KEY_F9, 0x43, 0}, {KEY_F10, 0x44, 0}, {KEY_F11, 0x57, 0}, {KEY_F12, 0x58, 0},
    {KEY_INSERT, 0x52, 1}, {KEY_DELETE, 0x53, 1}, {KEY_HOME, 0x47, 1}, {KEY_END, 0x4F, 1},
    {KEY_PAGEUP, 0x49, 1}, {KEY_PAGEDOWN, 0x51, 1}, {KEY_LEFT, 0x4B, 1}, {KEY_UP, 0x48, 1},
    {KEY_RIGHT, 0x4D, 1}, {KEY_DOWN, 0x50, 1},
    {KEY_LEFTSHIFT, 0x2A, 0}, {KEY_RIGHTSHIFT, 0x36, 0}, {KEY_LEFTCTRL, 0x1D, 0},
    {KEY_RIGHTCTRL, 0x1D, 1}, {KEY_LEFTALT, 0x38, 0}, {KEY_RIGHTALT, 0x38, 1},
    {KEY_KP0, 0x52, 0}, {KEY_KP1, 0x4F, 0}, {KEY_KP2, 0x50, 0}, {KEY_KP3, 0x51, 0},
    {KEY_KP4, 0x4B, 0}, {KEY_KP5, 0x4C, 0}, {KEY_KP6, 0x4D, 0}, {KEY_KP7, 0x47, 0},
    {KEY_KP8, 0x48, 0}, {KEY_KP9, 0x49, 0},
    {KEY_NUMLOCK, 0x45, 1}, {KEY_SCROLLLOCK, 0x46, 0}, {KEY_SYSRQ, 0x37, 1},
}};
// clang-format on

std::optional<std::uint16_t> evdev_for_scan(std::uint16_t scan_code, bool extended) {
  const std::uint8_t flag = extended ? 1 : 0;
  for (const EvdevKey& row : EVDEV_KEYS) {
    if (row.scan_code == scan_code && row.extended == flag) return row.evdev;
  }
  return std::nullopt;
}

std::optional<ScanCode> scan_for_evdev(std::uint32_t evdev) {
  for (const EvdevKey& row : EVDEV_KEYS) {
    if (row.evdev == evdev) return ScanCode{row.scan_code, row.extended};
  }
  return std::nullopt;
}

}  // namespace vorla::platform
