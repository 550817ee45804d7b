// The Linux backend: CLOCK_MONOTONIC, an eventfd as the stop signal, a timerfd as the precise
// timer, real-time scheduling for the timing thread when the system allows it, the worker's
// wake-up on the processor that hands it a job, and synthetic input through XTest.

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/linux/evdev_keys.hpp"
#include "platform/linux/x_output.hpp"
#include "platform/platform.hpp"

namespace vorla::platform {
namespace {

constexpr const char* INPUT_REFUSED =
    "The X server rejected an input. Run the app with the same permissions as your game.";

// The real-time priority of a raised timing thread: above every normally scheduled thread,
// below the kernel's own real-time threads (interrupt threads run at 50).
constexpr int REALTIME_PRIORITY = 10;
// The nice value tried when real-time scheduling is refused.
constexpr int RAISED_NICE = -10;

std::atomic<bool> g_own_window_focused{false};

// A descriptor the system refused: the system's name, a blank and the error code.
std::string refused_error_text(int code) {
  return VORLA_SYSTEM_NAME " error " + std::to_string(code);
}

// Reads or writes one 8-byte counter, retrying on a signal. False on any other failure
// (EAGAIN included: an eventfd already clear, a timerfd that has not fired).
bool read_counter(int fd) {
  std::uint64_t value = 0;
  for (;;) {
    if (read(fd, &value, sizeof value) == sizeof value) return true;
    if (errno != EINTR) return false;
  }
}

// Manual reset on an eventfd: set adds to the counter, which keeps the descriptor readable
// until reset reads it back to zero. Waits only poll, so they never consume the signal.
class EventFdStop final : public StopEvent {
 public:
  explicit EventFdStop(int fd) : fd_(fd) {}
  ~EventFdStop() override { close(fd_); }
  EventFdStop(const EventFdStop&) = delete;
  EventFdStop& operator=(const EventFdStop&) = delete;

  void set() override {
    const std::uint64_t one = 1;
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  void reset() override { read_counter(fd_); }
  void wait() override {
    pollfd entry{fd_, POLLIN, 0};
    for (;;) {
      const int ready = poll(&entry, 1, -1);
      if (ready > 0) return;  // set, or a broken descriptor: either way, never hang here
      if (ready < 0 && errno != EINTR) return;
    }
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The timer of one thread: made, together with the thread's timer slack, by the thread's
// first create_timer and lent to each later one, so that a run pays for neither. Closed when
// the thread ends.
struct ThreadTimer {
  int fd = -1;
  bool lent = false;
  ThreadTimer() = default;
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;
  ~ThreadTimer() {
    if (fd >= 0) close(fd);
  }
};
thread_local ThreadTimer t_timer;

// A timerfd, either the thread's own lent timer (given back disarmed when dropped) or one of
// its own, closed when dropped.
class TimerFdTimer final : public PreciseTimer {
 public:
  TimerFdTimer(int fd, ThreadTimer* lender) : fd_(fd), lender_(lender) {}
  ~TimerFdTimer() override {
    if (lender_ == nullptr) {
      close(fd_);
      return;
    }
    if (armed_) cancel();
    lender_->lent = false;
  }
  TimerFdTimer(const TimerFdTimer&) = delete;
  TimerFdTimer& operator=(const TimerFdTimer&) = delete;

  bool arm(std::int64_t due_100ns) override {
    // A zero due time would disarm a timerfd; the shortest due time is one unit.
    const std::int64_t due = std::max<std::int64_t>(due_100ns, 1);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(due / 10'000'000);
    when.it_value.tv_nsec = static_cast<long>(due % 10'000'000) * 100;
    armed_ = true;
    return timerfd_settime(fd_, 0, &when, nullptr) == 0;
  }

  TimerWait wait(StopEvent& stop) override {
    auto* stop_fd = dynamic_cast<EventFdStop*>(&stop);
    if (stop_fd == nullptr) return TimerWait::Failed;
    pollfd entries[2] = {{stop_fd->fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    for (;;) {
      const int ready = poll(entries, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return TimerWait::Failed;
      }
      // The stop signal is looked at first, so it wins when both are ready.
      if (entries[0].revents & POLLIN) return TimerWait::Stop;
      if ((entries[0].revents | entries[1].revents) & (POLLERR | POLLNVAL)) {
        return TimerWait::Failed;
      }
      if (entries[1].revents & POLLIN) {
        read_counter(fd_);  // consume the expiry so the next wait blocks
        return TimerWait::Timer;
      }
    }
  }

  // Disarms and drops an expiry that was not read, so the next user starts clean.
  void cancel() override {
    const itimerspec disarm{};
    timerfd_settime(fd_, 0, &disarm, nullptr);
    read_counter(fd_);
    armed_ = false;
  }

 private:
  int fd_;
  ThreadTimer* lender_;
  bool armed_ = false;  // armed since the last cancel
};

// The scheduling of one thread as this backend knows it: read from the system once, then
// kept up to date by every change made here, so that asking costs nothing and a change
// costs only the calls that change something. (A thread's scheduling is changed only
// through this backend.)
struct Scheduling {
  int policy = SCHED_OTHER;
  sched_param param{};
  int nice = 0;
};

struct ThreadScheduling {
  bool known = false;
  Scheduling current;
  bool raised = false;  // raised here; `before` holds what it had
  Scheduling before;
};
thread_local ThreadScheduling t_scheduling;

int current_nice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return errno == 0 ? nice : 0;
}

bool set_nice(int nice) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

ThreadScheduling& known_scheduling() {
  ThreadScheduling& thread = t_scheduling;
  if (!thread.known) {
    Scheduling& current = thread.current;
    if (pthread_getschedparam(pthread_self(), &current.policy, &current.param) != 0) {
      current.policy = SCHED_OTHER;
      current.param = sched_param{};
    }
    current.nice = current_nice();
    thread.known = true;
  }
  return thread;
}

bool set_policy(Scheduling& current, int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  if (pthread_setschedparam(pthread_self(), policy, &param) != 0) return false;
  current.policy = policy;
  current.param = param;
  return true;
}

bool change_nice(Scheduling& current, int nice) {
  if (current.nice == nice) return true;
  if (!set_nice(nice)) return false;
  current.nice = nice;
  return true;
}

// The worker is drawn by its processor affinity: narrowed to the drawing thread's processor
// while it sleeps, so the wake-up is placed there, and widened again to what it had before
// as its run starts.
class AffinityHandoff final : public WorkerHandoff {
 public:
  void enter_worker() override {
    std::lock_guard lock(mutex_);
    CPU_ZERO(&allowed_);
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) return;
    worker_ = gettid();
  }

  void leave_worker() override {
    std::lock_guard lock(mutex_);
    worker_ = 0;
    drawn_ = false;
  }

  void draw_worker_here() override {
    std::lock_guard lock(mutex_);
    if (worker_ == 0) return;
    const int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed_)) return;
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(cpu, &here);
    if (sched_setaffinity(worker_, sizeof here, &here) == 0) drawn_ = true;
  }

  void release_worker() override {
    std::lock_guard lock(mutex_);
    if (!drawn_) return;  // only a worker that is still here can have been drawn
    if (sched_setaffinity(worker_, sizeof allowed_, &allowed_) == 0) drawn_ = false;
  }

 private:
  std::mutex mutex_;
  pid_t worker_ = 0;  // the worker thread's id while it runs; 0 before and after
  cpu_set_t allowed_{};
  bool drawn_ = false;
};

class LinuxPlatform final : public Platform {
 public:
  MonoTime now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }

  Result<std::unique_ptr<StopEvent>> create_stop_event() override {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return error(refused_error_text(errno));
    return std::unique_ptr<StopEvent>(new EventFdStop(fd));
  }

  // Lends the thread's own timer; only while that one is still out does a thread get a
  // timer of its own.
  Result<std::unique_ptr<PreciseTimer>> create_timer() override {
    if (t_timer.fd >= 0 && !t_timer.lent) {
      t_timer.lent = true;
      return std::unique_ptr<PreciseTimer>(new TimerFdTimer(t_timer.fd, &t_timer));
    }
    // Timers of this thread expire within 1 ns of their due time instead of the default 50 us.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) return error(refused_error_text(errno));
    if (t_timer.fd >= 0) return std::unique_ptr<PreciseTimer>(new TimerFdTimer(fd, nullptr));
    t_timer.fd = fd;
    t_timer.lent = true;
    return std::unique_ptr<PreciseTimer>(new TimerFdTimer(fd, &t_timer));
  }

  // Real-time scheduling or a negative nice value count as above normal, a positive nice
  // value as below normal.
  int thread_priority() override {
    const Scheduling& current = known_scheduling().current;
    if (current.policy == SCHED_FIFO || current.policy == SCHED_RR) return PRIORITY_ABOVE_NORMAL;
    if (current.nice < 0) return PRIORITY_ABOVE_NORMAL;
    return current.nice > 0 ? -1 : PRIORITY_NORMAL;
  }

  // Raising tries real-time scheduling, then a lower nice value; false when the system
  // refuses both (no privilege). Lowering back restores exactly what the thread had before
  // it was raised here.
  bool set_thread_priority(int priority) override {
    ThreadScheduling& thread = known_scheduling();
    Scheduling& current = thread.current;
    if (priority >= PRIORITY_ABOVE_NORMAL) {
      if (!thread.raised) thread.before = current;
      if (set_policy(current, SCHED_FIFO, REALTIME_PRIORITY) || change_nice(current, RAISED_NICE)) {
        thread.raised = true;
        return true;
      }
      return thread.raised;
    }
    if (thread.raised) {
      thread.raised = false;
      const Scheduling& before = thread.before;
      bool policy_ok = true;
      if (current.policy != before.policy ||
          current.param.sched_priority != before.param.sched_priority) {
        policy_ok = set_policy(current, before.policy, before.param.sched_priority);
      }
      return change_nice(current, before.nice) && policy_ok;
    }
    bool policy_ok = true;
    if (current.policy != SCHED_OTHER) policy_ok = set_policy(current, SCHED_OTHER, 0);
    const int nice = priority == PRIORITY_NORMAL ? 0 : std::min(19, -5 * priority);
    return change_nice(current, nice) && policy_ok;
  }

  void spin_pause() override {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  Status send_input(const SyntheticInput& input) override {
    bool sent = false;
    switch (input.kind) {
      case SyntheticInput::Kind::Key: {
        const auto evdev = evdev_for_scan(input.scan_code, input.extended);
        if (!evdev) return error("Unsupported output key.");
        sent = xtest::send_key(*evdev + X_KEYCODE_OFFSET, input.down);
        break;
      }
      case SyntheticInput::Kind::Button:
        sent = xtest::send_button(x_button(input.button), input.down);
        break;
      case SyntheticInput::Kind::Wheel: {
        // X has no wheel axis for clients: a notch is a click of button 4 (up) or 5 (down).
        if (input.wheel_delta == 0) return {};
        const unsigned button = input.wheel_delta > 0 ? 4 : 5;
        sent = xtest::send_button(button, true) && xtest::send_button(button, false);
        break;
      }
    }
    if (!sent) return error(INPUT_REFUSED);
    return {};
  }

  bool own_window_focused() override {
    return g_own_window_focused.load();
  }

  std::shared_ptr<WorkerHandoff> create_worker_handoff() override {
    return std::make_shared<AffinityHandoff>();
  }

  void name_current_thread(const char* name) override {
    // The system keeps at most 15 bytes of a thread's name.
    char shortened[16] = {};
    std::strncpy(shortened, name, sizeof shortened - 1);
    pthread_setname_np(pthread_self(), shortened);
  }

 private:
  static unsigned x_button(MouseButton button) {
    switch (button) {
      case MouseButton::Left:
        return 1;
      case MouseButton::Middle:
        return 2;
      case MouseButton::Right:
        return 3;
    }
    return 1;
  }
};

}  // namespace

std::shared_ptr<Platform> native_platform() {
  static const std::shared_ptr<Platform> platform = std::make_shared<LinuxPlatform>();
  return platform;
}

void set_own_window_focused(bool focused) {
  g_own_window_focused.store(focused);
}

}  // namespace vorla::platform
