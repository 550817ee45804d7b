#include "engine/plan.hpp"

namespace vorla {

void push_press(std::vector<TimelineEvent>& events, std::uint64_t& clock, std::string_view key,
                std::uint64_t hold_ms, std::string_view label) {
  events.push_back(TimelineEvent{clock, std::string(key), true, std::string(label)});
  clock += hold_ms;
  events.push_back(TimelineEvent{clock, std::string(key), false, std::string(label)});
}

Timeline plan_double_edit(const Double& block) {
  Timeline plan;
  plan.events.reserve(MAX_TIMELINE_EVENTS);
  const bool confirm = block.confirmMode == "key";
  std::uint64_t t = 0;
  for (int n = 1; n <= 2; ++n) {
    const std::string number = std::to_string(n);
    push_press(plan.events, t, block.editKey, block.keyHoldMs, "Edit " + number);
    t += block.editDelayMs;
    push_press(plan.events, t, block.selectKey, block.selectHoldMs, "Select " + number);
    t += block.confirmDelayMs;
    if (confirm) push_press(plan.events, t, block.confirmKey, block.keyHoldMs, "Confirm " + number);
    if (n == 1) t += block.betweenEditsMs;
  }
  plan.durationMs = t;
  return plan;
}

}  // namespace vorla
