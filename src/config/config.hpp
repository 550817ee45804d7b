#pragma once
// The macro settings: the two macro blocks, the selected mode and their defaults.

#include <cstdint>
#include <string>

namespace vorla {

enum class Mode : std::uint8_t { Drag = 0, Double = 1 };

struct Drag {
  std::string triggerKey;
  std::string dragKey;
  std::string scrollDir;
  std::uint64_t delayMs = 0;
  std::uint64_t settleMs = 0;

  bool operator==(const Drag&) const = default;
};

struct Double {
  std::string triggerKey;
  std::string editKey;
  std::string selectKey;
  std::string confirmKey;
  std::string confirmMode;
  std::uint64_t keyHoldMs = 0;
  std::uint64_t editDelayMs = 0;
  std::uint64_t selectHoldMs = 0;
  std::uint64_t confirmDelayMs = 0;
  std::uint64_t betweenEditsMs = 0;
  std::uint64_t cooldownMs = 0;
  std::uint64_t maxLatenessMs = 0;
  bool repeatWhileHeld = false;

  bool operator==(const Double&) const = default;
};

struct Config {
  std::uint32_t version = 2;
  Mode selectedMode = Mode::Drag;
  std::string toggleKey;
  Drag drag;
  Double doubleEdit;  // JSON key "double"

  bool operator==(const Config&) const = default;
};

// Names by which the settings reader says which shape it expected.
inline constexpr const char* CONFIG_SHAPE_NAME = "struct Config";
inline constexpr const char* DRAG_SHAPE_NAME = "struct Drag";
inline constexpr const char* DOUBLE_SHAPE_NAME = "struct Double";

Drag default_drag();
Double default_double();
Config default_config();
Config clone_config(const Config& config);

}  // namespace vorla
