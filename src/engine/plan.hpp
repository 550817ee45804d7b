#pragma once
// The double-edit plan: the timed presses and releases of one cycle.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"

namespace vorla {

struct TimelineEvent {
  std::uint64_t at = 0;  // ms from the start of the cycle
  std::string key;
  bool down = false;
  std::string label;  // "Edit 1", "Select 2", "Confirm 1" ...

  bool operator==(const TimelineEvent&) const = default;
};

struct Timeline {
  std::vector<TimelineEvent> events;  // in play order; `at` never decreases
  std::uint64_t durationMs = 0;       // the plan clock after the second edit

  bool operator==(const Timeline&) const = default;
};

// The most events a plan holds (with confirm presses).
inline constexpr std::size_t MAX_TIMELINE_EVENTS = 12;

// Appends a press at `clock` and its release at `clock + hold_ms`, then moves the clock on.
void push_press(std::vector<TimelineEvent>& events, std::uint64_t& clock, std::string_view key,
                std::uint64_t hold_ms, std::string_view label);

// The plan of one cycle: edit, select and (with confirm method "key") confirm, twice, with
// the gaps of the block. Plans whatever block it is given; it does not validate.
Timeline plan_double_edit(const Double& block);

}  // namespace vorla
