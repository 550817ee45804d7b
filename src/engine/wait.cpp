#include "engine/wait.hpp"

#include <cmath>
#include <limits>

namespace vorla {

namespace {
using Limits = std::numeric_limits<std::int64_t>;
// 2^63, exactly representable as a double.
constexpr double TWO_POW_63 = 9223372036854775808.0;
}  // namespace

void TimerGuard::release() {
  if (!timer) return;
  timer->cancel();
  if (priority_raised) engine.platform->set_thread_priority(saved_priority);
  timer.reset();
}

double TimerGuard::elapsed_ms() const {
  return vorla::elapsed_ms(start, engine.platform->now());
}

double elapsed_ms(platform::MonoTime start, platform::MonoTime now) {
  const std::int64_t span = (now - start).count();
  const std::int64_t seconds = span / 1'000'000'000;
  const std::int64_t nanos = span % 1'000'000'000;
  return (static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9) * 1000.0;
}

std::int64_t relative_due_time(double remaining_ms) {
  const double due = -std::ceil((remaining_ms - 0.5) * 10'000.0);
  if (std::isnan(due)) return 0;
  if (due >= TWO_POW_63) return Limits::max();
  if (due < -TWO_POW_63) return Limits::min();
  return static_cast<std::int64_t>(due);
}

Result<bool> wait_until(const TimerGuard& guard, double deadline_ms) {
  Engine& engine = guard.engine;
  platform::Platform& platform = *engine.platform;
  if (engine.stop_flag.load()) return false;
  for (;;) {
    const double remaining = deadline_ms - elapsed_ms(guard.start, platform.now());
    if (remaining <= 0.0) return true;
    if (remaining > 0.8) {
      const std::int64_t due = relative_due_time(remaining);
      // The platform takes the positive span; the relative due time is never above -3001.
      const std::int64_t span = due == Limits::min() ? Limits::max() : -due;
      if (!guard.timer->arm(span)) return error(TIMER_SCHEDULE_FAILED);
      switch (guard.timer->wait(*engine.stop_event)) {
        case platform::TimerWait::Stop:
          return false;
        case platform::TimerWait::Timer:
          if (engine.stop_flag.load()) return false;
          continue;
        default:
          return error(TIMER_WAIT_FAILED);
      }
    }
    platform.spin_pause();
    if (engine.stop_flag.load()) return false;
  }
}

}  // namespace vorla
