#pragma once
// Linux input-event codes of the named keyboard keys, in both directions. X key codes are
// these codes plus 8 (X_KEYCODE_OFFSET). Output (XTest) and the listener share this table.

#include <array>
#include <cstdint>
#include <optional>

#include "keys/keys.hpp"

namespace vorla::platform {

inline constexpr std::uint32_t X_KEYCODE_OFFSET = 8;

struct EvdevKey {
  std::uint16_t evdev;      // KEY_* code of linux/input-event-codes.h
  std::uint16_t scan_code;  // as in KEY_TABLE
  std::uint8_t extended;    // as in KEY_TABLE
};

// One row per KEY_TABLE row, same order.
extern const std::array<EvdevKey, KEY_COUNT> EVDEV_KEYS;

// The input-event code of a table key (scan code and extended flag); empty when none.
std::optional<std::uint16_t> evdev_for_scan(std::uint16_t scan_code, bool extended);

// The scan code and extended flag that an input-event code stands for; empty for keys that
// the table does not name (Pause, punctuation, the Windows keys...). Num Lock gives the
// extended form, as the key table names it.
std::optional<ScanCode> scan_for_evdev(std::uint32_t evdev);

}  // namespace vorla::platform
