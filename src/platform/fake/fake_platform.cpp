#include "platform/fake/fake_platform.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace vorla::platform::fake {

namespace {
constexpr std::int64_t FOREVER = std::numeric_limits<std::int64_t>::max();
}  // namespace

std::string describe(const SyntheticInput& input) {
  static const char* const BUTTONS[] = {"left", "right", "middle"};
  const char* direction = input.down ? " down" : " up";
  switch (input.kind) {
    case SyntheticInput::Kind::Key: {
      char code[8];
      std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(input.scan_code));
      return std::string("key ") + code + (input.extended ? " ext" : "") + direction;
    }
    case SyntheticInput::Kind::Button:
      return std::string("button ") + BUTTONS[static_cast<int>(input.button)] + direction;
    case SyntheticInput::Kind::Wheel:
      return "wheel " + std::to_string(input.wheel_delta);
  }
  return "?";
}

class FakePlatform::Event final : public StopEvent {
 public:
  explicit Event(FakePlatform& platform) : platform_(platform) {}

  void set() override {
    std::lock_guard lock(platform_.mutex_);
    set_ = true;
    platform_.changed_.notify_all();
  }

  void reset() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(platform_.mutex_);
      hook = platform_.reset_hook_;
    }
    if (hook) hook();
    std::lock_guard lock(platform_.mutex_);
    set_ = false;
    ++platform_.stop_resets_;
  }

  void wait() override {
    std::unique_lock lock(platform_.mutex_);
    platform_.run_due_actions(lock, FOREVER, this);
    if (!set_) platform_.block_until_set(lock, *this);
  }

  bool is_set_locked() const { return set_; }

 private:
  FakePlatform& platform_;
  bool set_ = false;  // guarded by the platform's mutex
};

class FakePlatform::Timer final : public PreciseTimer {
 public:
  explicit Timer(FakePlatform& platform) : platform_(platform) {}
  ~Timer() override {
    std::lock_guard lock(platform_.mutex_);
    --platform_.timers_alive_;
    platform_.log_.push_back("close timer");
  }

  bool arm(std::int64_t due_100ns) override {
    std::lock_guard lock(platform_.mutex_);
    const int index = platform_.arm_calls_++;
    if (platform_.failing_arms_.count(index)) return false;
    platform_.armed_due_.push_back(due_100ns);
    const std::int64_t now = platform_.now_ns_;
    if (due_100ns < 0 || due_100ns >= (FOREVER - now) / 100) {
      deadline_ = FOREVER;
    } else {
      deadline_ = now + due_100ns * 100;
    }
    return true;
  }

  TimerWait wait(StopEvent& stop) override {
    auto& event = dynamic_cast<Event&>(stop);
    std::unique_lock lock(platform_.mutex_);
    const int index = platform_.wait_calls_++;
    if (platform_.failing_waits_.count(index)) return TimerWait::Failed;
    if (event.is_set_locked()) return TimerWait::Stop;

    std::int64_t wake = FOREVER;
    if (deadline_) {
      std::int64_t lateness = 0;
      if (!platform_.lateness_.empty()) {
        lateness = platform_.lateness_.front();
        platform_.lateness_.pop_front();
      }
      const bool never = lateness == FOREVER || *deadline_ == FOREVER ||
                         (lateness > 0 && *deadline_ >= FOREVER - lateness);
      wake = never ? FOREVER : *deadline_ + lateness;
    }
    platform_.run_due_actions(lock, wake, &event);
    if (event.is_set_locked()) return TimerWait::Stop;
    if (wake == FOREVER) {
      platform_.block_until_set(lock, event);
      return TimerWait::Stop;
    }
    platform_.now_ns_ = std::max(platform_.now_ns_, wake);
    deadline_.reset();  // a synchronization timer: one wait takes its firing
    return TimerWait::Timer;
  }

  void cancel() override {
    std::lock_guard lock(platform_.mutex_);
    ++platform_.timer_cancels_;
    platform_.log_.push_back("cancel timer");
    deadline_.reset();
  }

 private:
  FakePlatform& platform_;
  std::optional<std::int64_t> deadline_;
};

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() = default;

bool FakePlatform::run_due_actions(std::unique_lock<std::mutex>& lock, std::int64_t until,
                                   const Event* stop) {
  for (;;) {
    if (stop && stop->is_set_locked()) return true;
    auto next = actions_.begin();
    if (next == actions_.end() || next->first > until) return false;
    now_ns_ = std::max(now_ns_, next->first);
    std::function<void()> action = std::move(next->second);
    actions_.erase(next);
    lock.unlock();
    action();
    lock.lock();
  }
}

void FakePlatform::block_until_set(std::unique_lock<std::mutex>& lock, const Event& event) {
  ++blocked_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return event.is_set_locked(); });
  --blocked_;
}

MonoTime FakePlatform::now() {
  std::lock_guard lock(mutex_);
  const std::int64_t reading = now_ns_;
  if (auto stall = stalls_.begin(); stall != stalls_.end() && stall->first <= reading) {
    now_ns_ += stall->second;
    stalls_.erase(stall);
  }
  return MonoTime(reading);
}

Result<std::unique_ptr<StopEvent>> FakePlatform::create_stop_event() {
  std::lock_guard lock(mutex_);
  if (stop_event_error_) return error(*stop_event_error_);
  return std::unique_ptr<StopEvent>(std::make_unique<Event>(*this));
}

Result<std::unique_ptr<PreciseTimer>> FakePlatform::create_timer() {
  std::lock_guard lock(mutex_);
  if (timer_error_) return error(*timer_error_);
  ++timers_created_;
  ++timers_alive_;
  return std::unique_ptr<PreciseTimer>(std::make_unique<Timer>(*this));
}

int FakePlatform::thread_priority() {
  std::lock_guard lock(mutex_);
  return priority_;
}

bool FakePlatform::set_thread_priority(int priority) {
  std::lock_guard lock(mutex_);
  if (priority_change_fails_) return false;
  priority_ = priority;
  priority_changes_.push_back(priority);
  log_.push_back("priority " + std::to_string(priority));
  return true;
}

void FakePlatform::spin_pause() {
  std::unique_lock lock(mutex_);
  now_ns_ += spin_step_ns_;
  run_due_actions(lock, now_ns_, nullptr);
}

Status FakePlatform::send_input(const SyntheticInput& input) {
  std::lock_guard lock(mutex_);
  const int index = input_calls_++;
  const bool accepted = refused_inputs_.count(index) == 0;
  inputs_.push_back({MonoTime(now_ns_), input, accepted});
  log_.push_back(describe(input) + (accepted ? "" : " refused"));
  changed_.notify_all();
  if (!accepted) return error(refusal_text_);
  return {};
}

bool FakePlatform::own_window_focused() {
  std::lock_guard lock(mutex_);
  return focused_;
}

class FakePlatform::Handoff final : public WorkerHandoff {
 public:
  explicit Handoff(std::weak_ptr<FakePlatform> platform) : platform_(std::move(platform)) {}
  void draw_worker_here() override { note("draw worker"); }
  void release_worker() override { note("release worker"); }

 private:
  void note(const char* what) {
    const auto platform = platform_.lock();
    if (!platform) return;
    std::lock_guard lock(platform->mutex_);
    platform->log_.emplace_back(what);
  }
  std::weak_ptr<FakePlatform> platform_;
};

std::shared_ptr<WorkerHandoff> FakePlatform::create_worker_handoff() {
  return std::make_shared<Handoff>(weak_from_this());
}

void FakePlatform::advance(MonoTime by) {
  std::lock_guard lock(mutex_);
  now_ns_ += by.count();
}

void FakePlatform::set_time(MonoTime at) {
  std::lock_guard lock(mutex_);
  now_ns_ = at.count();
}

void FakePlatform::set_spin_step(MonoTime step) {
  std::lock_guard lock(mutex_);
  spin_step_ns_ = std::max<std::int64_t>(1, step.count());
}

void FakePlatform::stall_after(MonoTime at, MonoTime length) {
  std::lock_guard lock(mutex_);
  stalls_.emplace(at.count(), length.count());
}

void FakePlatform::push_timer_lateness(MonoTime lateness) {
  std::lock_guard lock(mutex_);
  lateness_.push_back(lateness == NEVER ? FOREVER : lateness.count());
}

void FakePlatform::at_time(MonoTime at, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  actions_.emplace(at.count(), std::move(action));
}

void FakePlatform::on_stop_reset(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  reset_hook_ = std::move(hook);
}

void FakePlatform::fail_stop_event_creation(std::string text) {
  std::lock_guard lock(mutex_);
  stop_event_error_ = std::move(text);
}

void FakePlatform::fail_timer_creation(std::string text) {
  std::lock_guard lock(mutex_);
  timer_error_ = std::move(text);
}

void FakePlatform::fail_arm(int call_index) {
  std::lock_guard lock(mutex_);
  failing_arms_.insert(call_index);
}

void FakePlatform::fail_wait(int call_index) {
  std::lock_guard lock(mutex_);
  failing_waits_.insert(call_index);
}

void FakePlatform::refuse_input(int call_index) {
  std::lock_guard lock(mutex_);
  refused_inputs_.insert(call_index);
}

void FakePlatform::set_refusal_text(std::string text) {
  std::lock_guard lock(mutex_);
  refusal_text_ = std::move(text);
}

void FakePlatform::set_priority(int priority) {
  std::lock_guard lock(mutex_);
  priority_ = priority;
}

void FakePlatform::fail_priority_change() {
  std::lock_guard lock(mutex_);
  priority_change_fails_ = true;
}

void FakePlatform::set_focused(bool focused) {
  std::lock_guard lock(mutex_);
  focused_ = focused;
}

std::vector<RecordedInput> FakePlatform::inputs() {
  std::lock_guard lock(mutex_);
  return inputs_;
}

std::vector<RecordedInput> FakePlatform::accepted_inputs() {
  std::lock_guard lock(mutex_);
  std::vector<RecordedInput> accepted;
  for (const RecordedInput& input : inputs_) {
    if (input.accepted) accepted.push_back(input);
  }
  return accepted;
}

std::vector<std::string> FakePlatform::log() {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::int64_t> FakePlatform::armed_due_times() {
  std::lock_guard lock(mutex_);
  return armed_due_;
}

std::vector<int> FakePlatform::priority_changes() {
  std::lock_guard lock(mutex_);
  return priority_changes_;
}

int FakePlatform::timer_waits() {
  std::lock_guard lock(mutex_);
  return wait_calls_;
}

int FakePlatform::timers_created() {
  std::lock_guard lock(mutex_);
  return timers_created_;
}

int FakePlatform::timers_alive() {
  std::lock_guard lock(mutex_);
  return timers_alive_;
}

int FakePlatform::timer_cancels() {
  std::lock_guard lock(mutex_);
  return timer_cancels_;
}

int FakePlatform::stop_resets() {
  std::lock_guard lock(mutex_);
  return stop_resets_;
}

void FakePlatform::wait_until_blocked(int count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return blocked_ >= count; });
}

void FakePlatform::wait_for_inputs(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return inputs_.size() >= count; });
}

void FakeListenerQuit::quit() {
  std::lock_guard lock(mutex_);
  ++quits_;
}

int FakeListenerQuit::quits() {
  std::lock_guard lock(mutex_);
  return quits_;
}

}  // namespace vorla::platform::fake
