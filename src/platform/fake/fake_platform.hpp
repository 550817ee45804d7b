#pragma once
// A deterministic platform for tests: a virtual clock that moves only when the code under
// test waits, spins or is told to stall; a timer whose waits end at their due time plus a
// lateness the test scripts; scripted failures; and an output that records every input
// with its virtual time. Nothing in here sleeps on real time: the only real blocking is a
// wait with nothing left to happen in virtual time, which ends when another thread sets
// the stop event.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace vorla::platform::fake {

// Milliseconds as a virtual time or duration.
constexpr MonoTime ms(double value) {
  return MonoTime(static_cast<std::int64_t>(value * 1'000'000.0 + (value < 0 ? -0.5 : 0.5)));
}

// A scripted timer lateness that never ends in virtual time: the wait lasts until the stop
// event is set (by a scheduled action or another thread).
inline constexpr MonoTime NEVER = MonoTime::max();

inline constexpr const char* DEFAULT_REFUSAL =
    "Windows rejected an input. Run the app with the same permissions as your game.";

struct RecordedInput {
  MonoTime at;
  SyntheticInput input;
  bool accepted = true;
};

class FakePlatform final : public Platform, public std::enable_shared_from_this<FakePlatform> {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // --- Platform ---
  MonoTime now() override;
  Result<std::unique_ptr<StopEvent>> create_stop_event() override;
  Result<std::unique_ptr<PreciseTimer>> create_timer() override;
  int thread_priority() override;
  bool set_thread_priority(int priority) override;
  void spin_pause() override;
  Status send_input(const SyntheticInput& input) override;
  bool own_window_focused() override;
  // Logs "draw worker" and "release worker" (the worker's entry and exit are not logged).
  std::shared_ptr<WorkerHandoff> create_worker_handoff() override;

  // --- The clock ---
  void advance(MonoTime by);
  void set_time(MonoTime at);
  // How far one spin-wait hint moves the clock (default 1 microsecond).
  void set_spin_step(MonoTime step);
  // After the first clock reading at or after `at`, the clock jumps ahead by `length`, as if
  // the thread had been preempted right after that reading. One stall per reading: two
  // stalls at the same time act on two readings in a row.
  void stall_after(MonoTime at, MonoTime length);
  // Lateness of the next timer waits, in order: each fires at its due time plus the value
  // (NEVER: not at all). Once the queue is empty, timers fire on time.
  void push_timer_lateness(MonoTime lateness);
  // Runs `action` when virtual time reaches `at` during a wait or a spin (not while holding
  // any lock of the fake); an action due at the same time as a timer runs first.
  void at_time(MonoTime at, std::function<void()> action);
  // Called inside every reset of a stop event, before the reset.
  void on_stop_reset(std::function<void()> hook);

  // --- Scripted failures ---
  void fail_stop_event_creation(std::string text);
  void fail_timer_creation(std::string text);
  void fail_arm(int call_index);      // 0-based over all arm calls
  void fail_wait(int call_index);     // 0-based over all timer waits
  void refuse_input(int call_index);  // 0-based over all inputs
  void set_refusal_text(std::string text);
  void set_priority(int priority);
  void fail_priority_change();
  void set_focused(bool focused);

  // --- What happened ---
  std::vector<RecordedInput> inputs();
  std::vector<RecordedInput> accepted_inputs();
  // Inputs ("key 21 down", "key 48 ext up", "button left down", "wheel -120", with
  // " refused" when refused), priority changes ("priority 1"), "cancel timer",
  // "close timer", "draw worker" and "release worker", in the order they happened.
  std::vector<std::string> log();
  std::vector<std::int64_t> armed_due_times();  // each arm's due time, 100 ns units
  std::vector<int> priority_changes();
  int timer_waits();
  int timers_created();
  int timers_alive();
  int timer_cancels();
  int stop_resets();
  // Blocks (in real time) until at least `count` waits are blocked with nothing left to
  // happen in virtual time; for tests that stop the worker from their own thread.
  void wait_until_blocked(int count);
  // Blocks until at least `count` inputs have been recorded.
  void wait_for_inputs(std::size_t count);

 private:
  class Event;
  class Timer;
  class Handoff;
  friend class Event;
  friend class Timer;
  friend class Handoff;

  // Runs, one at a time and without the lock, every action due at or before `until`;
  // stops early when `stop` becomes set. Returns with the lock held.
  bool run_due_actions(std::unique_lock<std::mutex>& lock, std::int64_t until, const Event* stop);
  void block_until_set(std::unique_lock<std::mutex>& lock, const Event& event);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t now_ns_ = 1'000'000'000;
  std::int64_t spin_step_ns_ = 1'000;
  std::multimap<std::int64_t, std::int64_t> stalls_;
  std::deque<std::int64_t> lateness_;
  std::multimap<std::int64_t, std::function<void()>> actions_;
  std::function<void()> reset_hook_;

  std::optional<std::string> stop_event_error_;
  std::optional<std::string> timer_error_;
  std::set<int> failing_arms_, failing_waits_, refused_inputs_;
  std::string refusal_text_ = DEFAULT_REFUSAL;
  int priority_ = PRIORITY_NORMAL;
  bool priority_change_fails_ = false;
  bool focused_ = false;

  int arm_calls_ = 0, wait_calls_ = 0, input_calls_ = 0;
  int timers_created_ = 0, timers_alive_ = 0, timer_cancels_ = 0, stop_resets_ = 0;
  int blocked_ = 0;
  std::vector<RecordedInput> inputs_;
  std::vector<std::int64_t> armed_due_;
  std::vector<int> priority_changes_;
  std::vector<std::string> log_;
};

// "key 21 down", "button left up", "wheel 120".
std::string describe(const SyntheticInput& input);

// Counts its quit requests.
class FakeListenerQuit final : public ListenerQuit {
 public:
  void quit() override;
  int quits();

 private:
  std::mutex mutex_;
  int quits_ = 0;
};

}  // namespace vorla::platform::fake
