// The Linux backend against the real system: the stop event and the timer, the thread
// priority, and synthetic input as the X server receives it.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_threads.hpp"
#include "linux/private_x_server.hpp"
#include "linux/x_observer.hpp"
#include "native/timing_tests.hpp"
#include "platform/linux/x_output.hpp"
#include "platform/platform.hpp"
#include "support/scripted_listener.hpp"

namespace vorla::platform {
namespace {

using namespace std::chrono_literals;
using testing::RawInput;
using testing::XObserver;

// A timerfd drops an expiry that was never read when it is armed again, so a new due time
// never ends early because of an old one.
TEST_F(NativeTiming, ArmingDropsAFiredExpiry) {
  ASSERT_TRUE(timer_->arm(ONE_UNIT));
  std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(timer_->arm(TEN_SECONDS));
  std::jthread stopper = stop_later(20ms);
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Stop);
}

TEST(LinuxPlatform, TimerCreationSetsTheThreadsTimerSlack) {
  std::thread([] {
    auto timer = native_platform()->create_timer();
    ASSERT_TRUE(timer.ok()) << timer.error();
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
  }).join();
}

// Each run of a thread gets the thread's one timer back, disarmed and with no expiry left
// over from the run before, even one that never cancelled; a second timer taken while the
// first is still out is a separate one.
TEST(LinuxPlatform, ATimerIsLentToEachRunOfAThreadAndStartsClean) {
  std::thread([] {
    auto platform = native_platform();
    auto stop = platform->create_stop_event();
    ASSERT_TRUE(stop.ok()) << stop.error();
    {
      auto first = platform->create_timer();
      ASSERT_TRUE(first.ok()) << first.error();
      ASSERT_TRUE(first.value()->arm(1));
      std::this_thread::sleep_for(5ms);  // fired, never read
    }
    auto again = platform->create_timer();
    ASSERT_TRUE(again.ok()) << again.error();
    auto other = platform->create_timer();
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(other.value()->arm(1));
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(other.value()->wait(*stop.value()), TimerWait::Timer);

    // Neither the old expiry nor the other timer's reaches this one: only the stop ends it.
    ASSERT_TRUE(again.value()->arm(100'000'000));
    std::jthread stopper([&stop] {
      std::this_thread::sleep_for(20ms);
      stop.value()->set();
    });
    EXPECT_EQ(again.value()->wait(*stop.value()), TimerWait::Stop);
  }).join();
}

// With no descriptor left to give, the stop event and the timer are refused with the
// system's name and its error code (EMFILE), as a refused handle is reported on Windows.
TEST(LinuxPlatform, RefusedDescriptorsGiveTheSystemsCode) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  auto platform = native_platform();
  auto stop = platform->create_stop_event();
  // On a fresh thread, which has no timer of its own yet.
  Result<std::unique_ptr<PreciseTimer>> timer = error("not tried");
  std::thread([&] { timer = platform->create_timer(); }).join();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  ASSERT_FALSE(stop.ok());
  EXPECT_EQ(stop.error(), "Linux error 24");
  ASSERT_FALSE(timer.ok());
  EXPECT_EQ(timer.error(), "Linux error 24");
}

// The calling thread's scheduling as the system has it.
struct SystemScheduling {
  int policy = -1;
  int nice = 0;
  bool operator==(const SystemScheduling&) const = default;
  bool above_normal() const { return policy == SCHED_FIFO || policy == SCHED_RR || nice < 0; }
};

SystemScheduling system_scheduling() {
  SystemScheduling now;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &now.policy, &param);
  errno = 0;
  now.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return now;
}

// Raised and restored twice over (the second time the backend answers from what it knows):
// the system's own view follows each step, and the thread ends with what it had.
TEST(LinuxPlatform, RaisedPriorityIsRestored) {
  std::thread([] {
    auto platform = native_platform();
    const SystemScheduling original = system_scheduling();
    const int before = platform->thread_priority();
    ASSERT_LE(before, PRIORITY_NORMAL);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // Raising may be refused without privileges; then nothing changes.
      const bool raised = platform->set_thread_priority(PRIORITY_ABOVE_NORMAL);
      EXPECT_EQ(platform->thread_priority(), raised ? PRIORITY_ABOVE_NORMAL : before);
      EXPECT_EQ(system_scheduling().above_normal(), raised);
      EXPECT_TRUE(platform->set_thread_priority(before));
      EXPECT_EQ(platform->thread_priority(), before);
      EXPECT_EQ(system_scheduling(), original);
    }
  }).join();
}

std::set<int> affinity_of(pid_t thread) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::set<int> cpus;
  if (sched_getaffinity(thread, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.insert(cpu);
  }
  return cpus;
}

bool pin_calling_thread(const std::set<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// A waiting worker is drawn to the drawing thread's processor and, as its run starts, gets
// back exactly the processors it had (here two of them, as under a restricted process). A
// drawing thread on a processor the worker may not use leaves it alone, and so does every
// draw after the worker has left.
TEST(LinuxPlatform, AWaitingWorkerIsDrawnToTheHandingThreadAndReleasedAtItsRun) {
  const std::set<int> own = affinity_of(0);
  const std::vector<int> usable(own.begin(), own.end());
  if (usable.size() < 2) GTEST_SKIP() << "needs two processors";
  const std::set<int> worker_cpus = {usable[0], usable[1]};
  const std::set<int> drawer_cpu = {usable[1]};
  const std::shared_ptr<WorkerHandoff> handoff = native_platform()->create_worker_handoff();

  std::barrier step(2);
  std::atomic<pid_t> worker_id{0};
  std::jthread worker([&] {
    ASSERT_TRUE(pin_calling_thread(worker_cpus));
    handoff->enter_worker();
    worker_id = gettid();
    step.arrive_and_wait();  // drawn
    step.arrive_and_wait();
    handoff->release_worker();
    step.arrive_and_wait();  // released
    step.arrive_and_wait();
    handoff->leave_worker();
    step.arrive_and_wait();  // left
    step.arrive_and_wait();
  });
  std::jthread drawer([&] {
    ASSERT_TRUE(pin_calling_thread(drawer_cpu));
    step.arrive_and_wait();
    handoff->draw_worker_here();
    EXPECT_EQ(affinity_of(worker_id), drawer_cpu);
    if (usable.size() > 2) {
      ASSERT_TRUE(pin_calling_thread({usable[2]}));
      handoff->draw_worker_here();
      EXPECT_EQ(affinity_of(worker_id), drawer_cpu);
      ASSERT_TRUE(pin_calling_thread(drawer_cpu));
    }
    step.arrive_and_wait();
    step.arrive_and_wait();
    EXPECT_EQ(affinity_of(worker_id), worker_cpus);
    step.arrive_and_wait();
    step.arrive_and_wait();
    handoff->draw_worker_here();
    EXPECT_EQ(affinity_of(worker_id), worker_cpus);
    step.arrive_and_wait();
  });
}

TEST(LinuxPlatform, OwnWindowFocusIsWhatTheWindowLayerSaid) {
  auto platform = native_platform();
  EXPECT_FALSE(platform->own_window_focused());
  set_own_window_focused(true);
  EXPECT_TRUE(platform->own_window_focused());
  set_own_window_focused(false);
  EXPECT_FALSE(platform->own_window_focused());
}

// Process tools show the engine's two threads by name (the system keeps 15 bytes of it).
TEST(LinuxPlatform, EngineThreadsCarryTheirNames) {
  auto created = create_engine(
      default_config(), [](StatusSnapshot) {}, [] {}, native_platform());
  ASSERT_TRUE(created.ok()) << created.error();
  const std::shared_ptr<Engine> engine = created->engine;
  ASSERT_TRUE(start_engine_threads(
      engine, std::move(created->jobs),
      std::make_unique<testing_support::ScriptedListener>(
          testing_support::ScriptedListener::Start::Ready)));
  const auto thread_names = [] {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      names.insert(name);
    }
    return names;
  };
  // A thread names itself as it begins: wait for that, without a time limit of our own.
  std::multiset<std::string> names = thread_names();
  for (int i = 0; i < 2000 && names.count("macro-timing") == 0; ++i) {
    std::this_thread::sleep_for(5ms);
    names = thread_names();
  }
  shutdown_engine(*engine);
  EXPECT_EQ(names.count("macro-timing"), 1u);
  EXPECT_EQ(names.count("macro-input-eve"), 1u);
}

class LinuxInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::use_private_x_server()) << "Xvfb could not be started";
    observer_ = std::make_unique<XObserver>();
    ASSERT_TRUE(observer_->ok()) << "no XInput 2 on the X server";
    observer_->drain();
  }

  void send(const SyntheticInput& input) {
    const Status sent = platform_->send_input(input);
    ASSERT_TRUE(sent.ok()) << sent.error();
  }

  static SyntheticInput key(std::uint16_t scan, bool extended, bool down) {
    SyntheticInput input;
    input.kind = SyntheticInput::Kind::Key;
    input.scan_code = scan;
    input.extended = extended;
    input.down = down;
    return input;
  }

  std::shared_ptr<Platform> platform_ = native_platform();
  std::unique_ptr<XObserver> observer_;
};

using Type = RawInput::Type;

TEST_F(LinuxInput, KeysArriveByTheirXKeyCodes) {
  struct Case {
    const char* name;
    std::uint16_t scan;
    bool extended;
    unsigned keycode;  // evdev code + 8
  };
  const Case cases[] = {
      {"a", 0x1E, false, 38},           {"numpad8", 0x48, false, 80}, {"arrowup", 0x48, true, 111},
      {"ralt", 0x38, true, 108},        {"alt", 0x38, false, 64},     {"numlock", 0x45, true, 77},
      {"printscreen", 0x37, true, 107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send(key(c.scan, c.extended, true));
    send(key(c.scan, c.extended, false));
    EXPECT_EQ(observer_->collect(2),
              (std::vector<RawInput>{{Type::KeyDown, c.keycode}, {Type::KeyUp, c.keycode}}));
  }
}

TEST_F(LinuxInput, MouseButtonsAndWheelNotches) {
  struct Case {
    SyntheticInput::Kind kind;
    MouseButton button;
    std::int32_t wheel;
    unsigned x_button;
  };
  const Case cases[] = {
      {SyntheticInput::Kind::Button, MouseButton::Left, 0, 1},
      {SyntheticInput::Kind::Button, MouseButton::Middle, 0, 2},
      {SyntheticInput::Kind::Button, MouseButton::Right, 0, 3},
      {SyntheticInput::Kind::Wheel, MouseButton::Left, 120, 4},
      {SyntheticInput::Kind::Wheel, MouseButton::Left, -120, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x_button);
    SyntheticInput input;
    input.kind = c.kind;
    input.button = c.button;
    input.wheel_delta = c.wheel;
    if (c.kind == SyntheticInput::Kind::Button) {
      input.down = true;
      send(input);
      input.down = false;
    }
    send(input);  // the release, or the whole notch
    EXPECT_EQ(observer_->collect(2), (std::vector<RawInput>{{Type::ButtonDown, c.x_button},
                                                            {Type::ButtonUp, c.x_button}}));
  }
}

TEST_F(LinuxInput, KeyWithoutACodeIsRefusedAndNothingIsSent) {
  const Status sent = platform_->send_input(key(0x45, false, true));  // Pause: no row
  EXPECT_EQ(sent.error(), "Unsupported output key.");
  EXPECT_FALSE(observer_->next(100ms));
}

constexpr const char* X_REFUSED =
    "The X server rejected an input. Run the app with the same permissions as your game.";

// An error from the server is the sender's failure, not the end of the process (Xlib's own
// handler would exit), and the connection stays usable.
TEST_F(LinuxInput, ServerErrorIsARefusal) {
  EXPECT_FALSE(xtest::send_key(3, true));  // below the smallest key code: BadValue
  send(key(0x1E, false, true));
  send(key(0x1E, false, false));
  EXPECT_EQ(observer_->collect(2), (std::vector<RawInput>{{Type::KeyDown, 38}, {Type::KeyUp, 38}}));
}

TEST_F(LinuxInput, NoXServerIsARefusal) {
  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", ":9999", 1);  // nothing listens there
  std::string refused;
  // A thread of its own, so that it opens a connection of its own.
  std::thread([&] {
    const Status sent = native_platform()->send_input(key(0x1E, false, true));
    refused = sent.ok() ? "sent" : sent.error();
  }).join();
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(refused, X_REFUSED);
}

}  // namespace
}  // namespace vorla::platform

namespace vorla::platform {
namespace {

// Each sending thread opens its own connection and closes it as it ends. Threads that end
// at the same moment close theirs together, which must never corrupt the process (Xlib's
// extension bookkeeping is shared by all connections). A fault here ends the test program.
TEST(LinuxOutputConnections, ThreadsEndingTogetherCloseTheirConnectionsSafely) {
  ASSERT_TRUE(testing::use_private_x_server()) << "Xvfb could not be started";
  constexpr int THREADS = 3;
  for (int round = 0; round < 1000; ++round) {
    std::barrier all_sent(THREADS);
    std::atomic<int> sent{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
      threads.emplace_back([&] {
        // The release of a key nobody holds: a real request that changes nothing.
        if (xtest::send_key(38, false)) ++sent;
        all_sent.arrive_and_wait();
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(sent.load(), THREADS) << "round " << round;
  }
}

// A lost X server is a refusal like any other, not the end of the process (Xlib's own
// handling would exit), and the next input connects again.
TEST(LinuxOutputConnections, LostXServerIsARefusalAndTheNextInputConnectsAgain) {
  testing::XServer lost, next;
  ASSERT_TRUE(lost.ok() && next.ok()) << "Xvfb could not be started";
  const char* session_display = std::getenv("DISPLAY");
  const std::string saved = session_display != nullptr ? session_display : "";
  std::vector<bool> sent;
  // A thread of its own, so that it opens a connection of its own.
  std::thread([&] {
    setenv("DISPLAY", lost.display().c_str(), 1);
    sent.push_back(xtest::send_key(38, false));  // connected
    lost.kill();
    sent.push_back(xtest::send_key(38, false));  // the connection broke
    sent.push_back(xtest::send_key(38, false));  // no server there any more
    setenv("DISPLAY", next.display().c_str(), 1);
    sent.push_back(xtest::send_key(38, false));  // a new connection
  }).join();
  setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(sent, (std::vector<bool>{true, false, false, true}));
}

}  // namespace
}  // namespace vorla::platform
