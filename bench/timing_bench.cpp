// Step lateness of the double-edit macro's default sequence, played as dry runs on the
// Linux backend: by the engine's own runner and precise wait, and, on the same plan with the
// same deadlines, by two plain waiters: clock_nanosleep to each deadline, and the timer
// alone without the final spin.
//
//   vorla_timing_bench [cycles per method]     (default 30; about 0.8 s per cycle and method)
//
// Prints one line per method: METHOD p50_us=.. p99_us=.. max_us=.. runs=..

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "engine/engine.hpp"
#include "engine/plan.hpp"
#include "engine/runner.hpp"
#include "platform/platform.hpp"

namespace {

using vorla::platform::MonoTime;
using vorla::platform::Platform;
using vorla::platform::PreciseTimer;
using vorla::platform::StopEvent;
using vorla::platform::TimerWait;

struct Clock {
  Platform& platform;
  MonoTime start;
  double elapsed_ms() const {
    const auto ns = (platform.now() - start).count();
    return static_cast<double>(ns / 1'000'000'000) * 1000.0 +
           static_cast<double>(ns % 1'000'000'000) / 1'000'000.0;
  }
};

// Due time in 100 ns units for `ms` milliseconds, rounded up, at least one unit.
std::int64_t due_units(double ms) {
  const double units = std::ceil(ms * 10'000.0);
  if (!(units >= 1.0)) return 1;
  if (units >= 9.2e18) return INT64_MAX;
  return static_cast<std::int64_t>(units);
}

// The timer alone, set for the whole remaining time.
bool timer_wait(const Clock& clock, PreciseTimer& timer, StopEvent& stop, double deadline) {
  for (;;) {
    const double remaining = deadline - clock.elapsed_ms();
    if (remaining <= 0.0) return true;
    if (!timer.arm(due_units(remaining))) return false;
    if (timer.wait(stop) != TimerWait::Timer) return false;
  }
}

// clock_nanosleep to the absolute deadline on the same clock as the backend's.
bool nanosleep_wait(const Clock& clock, double deadline) {
  const auto target = clock.start + std::chrono::nanoseconds(
                                        static_cast<std::int64_t>(std::llround(deadline * 1e6)));
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(target.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(target.count() % 1'000'000'000);
  int rc;
  while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr)) == EINTR) {
  }
  return rc == 0;
}

using Waiter = std::function<bool(const Clock&, double deadline)>;

// One dry cycle with the runner's deadlines: each step at the later of its planned offset
// and the previous step's measured time plus the planned gap. Appends each step's lateness
// in microseconds: the time its wait returned minus its deadline (a late step moves the
// deadlines after it, so its lateness is counted once, not again for every later step).
bool play_cycle(Platform& platform, const vorla::Timeline& plan, const Waiter& wait,
                std::vector<double>& lateness_us) {
  const Clock clock{platform, platform.now()};
  const double cycle_start = clock.elapsed_ms();
  double previous_time = cycle_start;
  double previous_at = 0.0;
  for (const vorla::TimelineEvent& event : plan.events) {
    const double at = static_cast<double>(event.at);
    const double deadline = std::max(cycle_start + at, previous_time + (at - previous_at));
    if (!wait(clock, deadline)) return false;
    const double now = clock.elapsed_ms();
    lateness_us.push_back((now - deadline) * 1000.0);
    const double actual = now - cycle_start;
    previous_time = actual + cycle_start;
    previous_at = at;
  }
  const double duration = static_cast<double>(plan.durationMs);
  return wait(clock, std::max(cycle_start + duration, previous_time + (duration - previous_at)));
}

// One dry cycle played by the engine's runner (its own timer, priority and precise wait).
// The same lateness as above, from the cycle's samples: each step's measured offset minus
// the deadline the runner gave it.
bool play_engine_cycle(vorla::Engine& engine, const vorla::Job& job,
                       std::vector<double>& lateness_us) {
  vorla::run_job(engine, job);
  vorla::StateLock state = vorla::lock_state(engine);
  if (!state->last_run || state->last_run->status != "complete") return false;
  double previous_actual = 0.0;
  double previous_at = 0.0;
  for (const vorla::Sample& sample : state->last_run->samples) {
    const double at = static_cast<double>(sample.at);
    const double deadline = std::max(at, previous_actual + (at - previous_at));
    lateness_us.push_back((sample.actual - deadline) * 1000.0);
    previous_actual = sample.actual;
    previous_at = at;
  }
  state->last_run.reset();
  return true;
}

void print(const char* method, std::vector<double> values, int runs) {
  std::sort(values.begin(), values.end());
  auto rank = [&](double q) {
    if (values.empty()) return 0.0;
    const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, index == 0 ? 0 : index - 1)];
  };
  std::printf("%s p50_us=%.1f p99_us=%.1f max_us=%.1f runs=%d\n", method, rank(0.50), rank(0.99),
              values.empty() ? 0.0 : values.back(), runs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  auto platform = vorla::platform::native_platform();
  const vorla::Timeline plan = vorla::plan_double_edit(vorla::default_double());

  auto stop = platform->create_stop_event();
  auto timer = platform->create_timer();  // also sets this thread's timer slack
  if (!stop || !timer) {
    std::fprintf(stderr, "%s\n", (!stop ? stop.error() : timer.error()).c_str());
    return 1;
  }
  StopEvent& stop_event = **stop;
  PreciseTimer& precise_timer = **timer;

  vorla::Config config = vorla::default_config();
  config.doubleEdit.maxLatenessMs = 60'000;  // measure every step, never stop a cycle as late
  auto created = vorla::create_engine(
      config, [](vorla::StatusSnapshot) {}, [] {}, platform);
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().c_str());
    return 1;
  }
  vorla::Engine& engine = *created->engine;
  const vorla::Job job{std::make_shared<const vorla::Config>(config), vorla::Mode::Double, true};

  // Like the worker: the raised priority when the system allows it, for every method alike.
  const bool raised = platform->thread_priority() <= vorla::platform::PRIORITY_NORMAL &&
                      platform->set_thread_priority(vorla::platform::PRIORITY_ABOVE_NORMAL);
  std::fprintf(stderr, "%d cycles of %zu steps per method, priority %s\n", runs, plan.events.size(),
               raised ? "raised" : "normal");

  struct Method {
    const char* name;
    Waiter wait;
    std::vector<double> lateness_us;
  };
  std::vector<double> engine_lateness_us;
  Method methods[] = {
      {"clock_nanosleep",
       [](const Clock& clock, double deadline) { return nanosleep_wait(clock, deadline); },
       {}},
      {"timer_no_spin",
       [&](const Clock& clock, double deadline) {
         return timer_wait(clock, precise_timer, stop_event, deadline);
       },
       {}},
  };

  // Round robin, so every method meets the same conditions of the machine.
  for (int run = 0; run < runs; ++run) {
    if (!play_engine_cycle(engine, job, engine_lateness_us)) {
      std::fprintf(stderr, "engine_wait: the dry run did not complete\n");
      return 1;
    }
    for (Method& method : methods) {
      if (!play_cycle(*platform, plan, method.wait, method.lateness_us)) {
        std::fprintf(stderr, "%s: a wait failed\n", method.name);
        return 1;
      }
    }
  }
  print("engine_wait", engine_lateness_us, runs);
  for (Method& method : methods) print(method.name, method.lateness_us, runs);
  precise_timer.cancel();
  return 0;
}
