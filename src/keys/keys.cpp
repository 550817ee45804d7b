#include "keys/keys.hpp"

#include <algorithm>

namespace vorla {

// clang-format off
const std::array<KeyEntry, KEY_COUNT> KEY_TABLE = {{
    {"escape", 0x01, 0}, {"backspace", 0x0E, 0}, {"tab", 0x0F, 0}, {"enter", 0x1C, 0},
    {"capslock", 0x3A, 0}, {"space", 0x39, 0},
    {"a", 0x1E, 0}, {"b", 0x30, 0}, {"c", 0x2E, 0}, {"d", 0x20, 0}, {"e", 0x12, 0},
    {"f", 0x21, 0}, {"g", 0x22, 0}, {"h", 0x23, 0}, {"i", 0x17, 0}, {"j", 0x24, 0},
    {"k", 0x25, 0}, {"l", 0x26, 0}, {"m", 0x32, 0}, {"n", 0x31, 0}, {"o", 0x18, 0},
    {"p", 0x19, 0}, {"q", 0x10, 0}, {"r", 0x13, 0}, {"s", 0x1F, 0}, {"t", 0x14, 0},
    {"u", 0x16, 0}, {"v", 0x2F, 0}, {"w", 0x11, 0}, {"x", 0x2D, 0}, {"y", 0x15, 0},
    {"z", 0x2C, 0},
    {"1", 0x02, 0}, {"2", 0x03, 0}, {"3", 0x04, 0}, {"4", 0x05, 0}, {"5", 0x06, 0},
    {"6", 0x07, 0}, {"7", 0x08, 0}, {"8", 0x09, 0}, {"9", 0x0A, 0}, {"0", 0x0B, 0},
    {"f1", 0x3B, 0}, {"f2", 0x3C, 0}, {"f3", 0x3D, 0}, {"f4", 0x3E, 0}, {"f5", 0x3F, 0},
    {"f6", 0x40, 0}, {"f7", 0x41, 0}, {"f8", 0x42, 0}, {"f9", 0x43, 0}, {"f10", 0x44, 0},
    {"f11", 0x57, 0}, {"f12", 0x58, 0},
    {"insert", 0x52, 1}, {"delete", 0x53, 1}, {"home", 0x47, 1}, {"end", 0x4F, 1},
    {"pageup", 0x49, 1}, {"pagedown", 0x51, 1}, {"arrowleft", 0x4B, 1}, {"arrowup", 0x48, 1},
    {"arrowright", 0x4D, 1}, {"arrowdown", 0x50, 1},
    {"shift", 0x2A, 0}, {"rshift", 0x36, 0}, {"ctrl", 0x1D, 0}, {"rctrl", 0x1D, 1},
    {"alt", 0x38, 0}, {"ralt", 0x38, 1},
    {"numpad0", 0x52, 0}, {"numpad1", 0x4F, 0}, {"numpad2", 0x50, 0}, {"numpad3", 0x51, 0},
    {"numpad4", 0x4B, 0}, {"numpad5", 0x4C, 0}, {"numpad6", 0x4D, 0}, {"numpad7", 0x47, 0},
    {"numpad8", 0x48, 0}, {"numpad9", 0x49, 0},
    {"numlock", 0x45, 1}, {"scrolllock", 0x46, 0}, {"printscreen", 0x37, 1},
}};
// clang-format on

std::optional<ScanCode> find_key(std::string_view name) {
  for (const KeyEntry& row : KEY_TABLE) {
    if (row.name == name) return ScanCode{row.scan_code, row.extended};
  }
  return std::nullopt;
}

std::optional<std::string_view> key_name_for_scan(std::uint16_t scan_code, bool extended) {
  const std::uint8_t flag = extended ? 1 : 0;
  for (const KeyEntry& row : KEY_TABLE) {
    if (row.scan_code == scan_code && row.extended == flag) return row.name;
  }
  return std::nullopt;
}

namespace {
template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}
}  // namespace

bool is_output_name(std::string_view name) {
  return find_key(name).has_value() || in_list(MOUSE_OUTPUT_NAMES, name);
}

bool is_trigger_name(std::string_view name) {
  return find_key(name).has_value() || in_list(MOUSE_TRIGGER_NAMES, name);
}

}  // namespace vorla
