#pragma once
// The names of every key and mouse button the program watches or presses.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorla {

struct KeyEntry {
  std::string_view name;
  std::uint16_t scan_code;  // set-1 make code, without the E0 prefix
  std::uint8_t extended;    // 1 for the E0-prefixed keys
};

struct ScanCode {
  std::uint16_t scan_code;
  std::uint8_t extended;
  bool operator==(const ScanCode&) const = default;
};

inline constexpr std::size_t KEY_COUNT = 83;
extern const std::array<KeyEntry, KEY_COUNT> KEY_TABLE;

inline constexpr std::array<std::string_view, 3> MOUSE_OUTPUT_NAMES = {"left", "right", "middle"};
inline constexpr std::array<std::string_view, 2> MOUSE_TRIGGER_NAMES = {"mouse4", "mouse5"};

// Exact, case-sensitive lookup by name.
std::optional<ScanCode> find_key(std::string_view name);
// The first row with this scan code and extended flag; empty when there is none.
std::optional<std::string_view> key_name_for_scan(std::uint16_t scan_code, bool extended);

bool is_output_name(std::string_view name);
bool is_trigger_name(std::string_view name);

}  // namespace vorla
