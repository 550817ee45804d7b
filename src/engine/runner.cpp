#include "engine/runner.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/output.hpp"
#include "engine/plan.hpp"
#include "engine/wait.hpp"

namespace vorla {

namespace {

// The drag macro's held output. Released as a real input; an error is ignored.
class HeldKeyGuard {
 public:
  HeldKeyGuard(platform::Platform& platform, std::string name)
      : platform_(platform), name_(std::move(name)) {}
  HeldKeyGuard(const HeldKeyGuard&) = delete;
  HeldKeyGuard& operator=(const HeldKeyGuard&) = delete;
  ~HeldKeyGuard() {
    try {
      release();
    } catch (...) {
    }
  }

  void release() {
    if (released_) return;
    released_ = true;
    (void)send_output(platform_, false, name_, false);
  }

 private:
  platform::Platform& platform_;
  std::string name_;
  bool released_ = false;
};

// The outputs a double-edit cycle pressed and has not released, in press order. Released
// last pressed first, through the run's sink; errors are ignored.
class HeldKeysGuard {
 public:
  explicit HeldKeysGuard(const OutputSink& sink) : sink_(sink) {}
  HeldKeysGuard(const HeldKeysGuard&) = delete;
  HeldKeysGuard& operator=(const HeldKeysGuard&) = delete;
  ~HeldKeysGuard() { release(); }

  void pressed(const std::string& name) { held_.push_back(name); }
  void released(const std::string& name) { std::erase(held_, name); }

  // Every output is tried, whatever became of the one before.
  void release() noexcept {
    for (auto name = held_.rbegin(); name != held_.rend(); ++name) {
      try {
        (void)sink_.send_output(*name, false);
      } catch (...) {
      }
    }
    held_.clear();
  }

 private:
  const OutputSink& sink_;
  std::vector<std::string> held_;
};

void run_drag(TimerGuard& guard, const Job& job) {
  Engine& engine = guard.engine;
  platform::Platform& platform = *engine.platform;
  const Drag& drag = job.config->drag;

  if (drag.scrollDir != "none") {
    Status notch = send_one_input(platform, wheel_notch(drag.scrollDir == "up"));
    if (!notch) {
      guard.release();
      stop_with_error(engine, notch.error());
      return;
    }
  }

  Result<bool> waited = wait_until(guard, guard.elapsed_ms() + static_cast<double>(drag.delayMs));
  if (!waited) {
    guard.release();
    stop_with_error(engine, waited.error());
    return;
  }
  if (!*waited) {
    guard.release();
    return;
  }

  HeldKeyGuard held(platform, drag.dragKey);
  Status pressed = send_output(platform, job.dry, drag.dragKey, true);
  if (!pressed) {
    held.release();
    guard.release();
    stop_with_error(engine, pressed.error());
    return;
  }
  engine.stop_event->wait();  // held until something stops the run
  held.release();
  guard.release();
}

void run_double(TimerGuard& guard, const Job& job) {
  Engine& engine = guard.engine;
  const Double& block = job.config->doubleEdit;
  Timeline plan = plan_double_edit(block);
  const double limit = static_cast<double>(block.maxLatenessMs);
  const double pause = static_cast<double>(block.cooldownMs);
  const double planned_duration = static_cast<double>(plan.durationMs);
  const OutputSink sink(*engine.platform, job.dry);

  for (;;) {
    const double cycle_start = guard.elapsed_ms();
    RunReport report{"complete", job.dry, 0.0, 0.0, {}};
    report.samples.reserve(plan.events.size());
    std::optional<std::string> failure;
    {
      HeldKeysGuard held(sink);
      double previous_time = cycle_start;  // when the previous step's wait returned
      double previous_at = 0.0;            // the previous step's planned offset
      bool abandoned = false;

      for (const TimelineEvent& event : plan.events) {
        const double at = static_cast<double>(event.at);
        const double deadline = std::fmax(cycle_start + at, previous_time + (at - previous_at));
        Result<bool> waited = wait_until(guard, deadline);
        if (!waited) {
          failure = waited.error();
          break;
        }
        if (!*waited) {
          report.status = "cancelled";
          abandoned = true;
          break;
        }
        const double actual = guard.elapsed_ms() - cycle_start;
        report.maxLatenessMs = std::fmax(report.maxLatenessMs, actual - at);
        if (report.maxLatenessMs > limit) {
          report.status = "late";
          abandoned = true;
          break;
        }
        if (event.down) held.pressed(event.key);
        Status sent = sink.send_output(event.key, event.down);
        if (!sent) {
          failure = sent.error();
          break;
        }
        if (!event.down) held.released(event.key);
        report.samples.push_back(Sample{event.at, actual, event.key, event.down});
        previous_time = actual + cycle_start;
        previous_at = at;
      }

      if (!failure && !abandoned) {
        Result<bool> waited =
            wait_until(guard, std::fmax(cycle_start + planned_duration,
                                        previous_time + (planned_duration - previous_at)));
        if (!waited) {
          failure = waited.error();
        } else if (!*waited) {
          report.status = "cancelled";
        }
      }

      if (failure) {
        held.release();
        guard.release();
        stop_with_error(engine, *failure);
        return;
      }

      report.durationMs = guard.elapsed_ms() - cycle_start;
      if (report.status == "complete") {
        report.maxLatenessMs =
            std::fmax(report.maxLatenessMs, report.durationMs - planned_duration);
        if (report.maxLatenessMs > limit) report.status = "late";
      }
      held.release();
    }

    const std::string status = report.status;
    lock_state(engine)->last_run = std::move(report);
    if (status == "late") stop_with_error(engine, TIMING_LIMIT_EXCEEDED);
    emit_status(engine);

    if (job.dry || !block.repeatWhileHeld || status != "complete") break;
    Result<bool> paused = wait_until(guard, guard.elapsed_ms() + pause);
    if (!paused) {
      guard.release();
      stop_with_error(engine, paused.error());
      return;
    }
    if (!*paused) break;
  }
  guard.release();
}

}  // namespace

void run_job(Engine& engine, const Job& job) {
  engine.handoff->release_worker();
  platform::Platform& platform = *engine.platform;
  Result<std::unique_ptr<platform::PreciseTimer>> timer = platform.create_timer();
  if (!timer) {
    stop_with_error(engine, timer.error());
    return;
  }
  const int saved_priority = platform.thread_priority();
  bool raised = false;
  if (saved_priority <= platform::PRIORITY_NORMAL) {
    raised = platform.set_thread_priority(platform::PRIORITY_ABOVE_NORMAL);
  }
  TimerGuard guard(engine, std::move(timer.value()), saved_priority, raised, platform.now());

  if (engine.stop_flag.load()) return;  // stopped between queuing and start
  if (job.mode == Mode::Drag) {
    run_drag(guard, job);
  } else {
    run_double(guard, job);
  }
}

void worker_loop(JobReceiver jobs, std::weak_ptr<Engine> weak_engine) {
  for (;;) {
    std::optional<std::optional<Job>> message = jobs.receive();
    if (!message || !*message) return;
    Job job = std::move(**message);
    std::shared_ptr<Engine> engine = weak_engine.lock();
    if (!engine) continue;
    try {
      run_job(*engine, job);
    } catch (...) {
      stop_after_failure(*engine, WORKER_STOPPED_UNEXPECTEDLY);
    }
    end_job(*engine, job);
  }
}

}  // namespace vorla
