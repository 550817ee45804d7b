#pragma once
// The precise wait of a run: a high-resolution timer for the bulk of the wait, a short spin
// for the rest, and the engine's stop signal watched by both.

#include <cstdint>
#include <memory>

#include "config/result.hpp"
#include "engine/engine.hpp"
#include "platform/platform.hpp"

namespace vorla {

inline constexpr const char* TIMER_SCHEDULE_FAILED =
    VORLA_SYSTEM_NAME " could not schedule the high-resolution timer.";
inline constexpr const char* TIMER_WAIT_FAILED = VORLA_SYSTEM_NAME " timer wait failed.";

// What one run holds: its timer and raised priority, and its start. Released on every way
// out of the run: the timer is cancelled, the priority restored (only when this run raised
// it), then the timer is closed.
struct TimerGuard {
  TimerGuard(Engine& engine, std::unique_ptr<platform::PreciseTimer> timer, int saved_priority,
             bool priority_raised, platform::MonoTime start)
      : engine(engine),
        timer(std::move(timer)),
        saved_priority(saved_priority),
        priority_raised(priority_raised),
        start(start) {}
  TimerGuard(const TimerGuard&) = delete;
  TimerGuard& operator=(const TimerGuard&) = delete;
  ~TimerGuard() {
    try {
      release();
    } catch (...) {
    }
  }

  void release();
  // Milliseconds since the run start.
  double elapsed_ms() const;

  Engine& engine;
  std::unique_ptr<platform::PreciseTimer> timer;
  int saved_priority;
  bool priority_raised;
  platform::MonoTime start;
};

// Milliseconds from `start` to `now`, as (whole seconds + nanoseconds / 1e9) * 1000.
double elapsed_ms(platform::MonoTime start, platform::MonoTime now);

// The timer's due time for `remaining_ms`: minus ceil((remaining - 0.5) * 10000), in 100 ns
// units, negative because it is relative to now. Saturates: not a number gives 0, values
// beyond the 64-bit range give the nearest bound.
std::int64_t relative_due_time(double remaining_ms);

// Waits until `deadline_ms` after the run start. True: the deadline was reached; false: a
// stop was requested (before or during the wait); or the error text of a failed wait.
Result<bool> wait_until(const TimerGuard& guard, double deadline_ms);

}  // namespace vorla
