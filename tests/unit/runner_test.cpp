#include "engine/runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/wait.hpp"
#include "engine_fixture.hpp"

namespace vorla {
namespace {

using testing_support::EngineFixture;
using testing_support::ms;

// The default double-edit plan: "f" 0/10, "left" 45/75, "f" 160/170, "left" 205/235, 250 long.
const std::vector<std::string> DEFAULT_CYCLE = {
    "key 21 down", "key 21 up", "button left down", "button left up",
    "key 21 down", "key 21 up", "button left down", "button left up",
};
const std::vector<std::uint64_t> DEFAULT_OFFSETS = {0, 10, 45, 75, 160, 170, 205, 235};

// Spin steps of 1 microsecond may carry a step up to that far past its deadline.
constexpr double SPIN = 0.002;

class Runner : public EngineFixture {
 public:
  void SetUp() override {
    EngineFixture::SetUp();
    start_engine(default_config());
  }

  void start_engine(Config config) {
    engine.reset();
    jobs = JobReceiver();
    create(std::move(config));
    mark_hooks_ready(*engine);
    t0 = platform->now();
  }

  Job job(Mode mode, bool dry = false) {
    return Job{lock_state(*engine)->config, mode, dry};
  }

  // The log's input entries only.
  std::vector<std::string> input_log() {
    std::vector<std::string> entries;
    for (const auto& input : platform->inputs()) {
      entries.push_back(platform::fake::describe(input.input) + (input.accepted ? "" : " refused"));
    }
    return entries;
  }
  std::vector<double> input_times() {
    std::vector<double> times;
    for (const auto& input : platform->inputs()) times.push_back(elapsed_ms(t0, input.at));
    return times;
  }
  std::optional<RunReport> last_run() { return lock_state(*engine)->last_run; }
  std::string error() { return lock_state(*engine)->error; }
  std::vector<std::string> log_tail(std::size_t count) {
    auto log = platform->log();
    return std::vector<std::string>(log.end() - std::min(count, log.size()), log.end());
  }

  platform::MonoTime t0{};
};

const std::vector<std::string> GUARD_RELEASE = {"cancel timer", "priority 0", "close timer"};

TEST_F(Runner, DeadlinesFollowALateStep) {
  // The run reads the clock for its start and for the cycle start; right after that it is
  // held up 0.3 ms, so the first step (planned at 0) goes out at 0.3. The timer of the second
  // step fires 0.6 ms after its due time (0.5 ms before the deadline): that step goes out at
  // 10.4, and every later step keeps its planned gap to it.
  platform->stall_after(t0, ms(0));
  platform->stall_after(t0, ms(0.3));
  platform->push_timer_lateness(ms(0.6));
  run_job(*engine, job(Mode::Double));

  auto report = last_run();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, "complete");
  EXPECT_FALSE(report->dry);
  ASSERT_EQ(report->samples.size(), 8u);
  const double expected[] = {0.3, 10.4, 45.4, 75.4, 160.4, 170.4, 205.4, 235.4};
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report->samples[i].at, DEFAULT_OFFSETS[i]);
    EXPECT_NEAR(report->samples[i].actual, expected[i], 8 * SPIN);
    EXPECT_NEAR(input_times()[i], expected[i], 8 * SPIN);
  }
  EXPECT_EQ(report->samples[2].key, "left");
  EXPECT_TRUE(report->samples[2].down);
  EXPECT_NEAR(report->durationMs, 250.4, 8 * SPIN);
  EXPECT_NEAR(report->maxLatenessMs, 0.4, 8 * SPIN);
  EXPECT_EQ(input_log(), DEFAULT_CYCLE);
  // The worker lets go of the processor it was drawn to before anything else of the run.
  const auto log = platform->log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "release worker");
  EXPECT_EQ(log[1], "priority 1");
  EXPECT_EQ(log_tail(3), GUARD_RELEASE);
  EXPECT_EQ(emits().size(), 1u);
  EXPECT_TRUE(lock_state(*engine)->armed == std::nullopt);  // untouched
  EXPECT_EQ(error(), "");
}

TEST_F(Runner, ALateStepIsNotSentAndDisarms) {
  Config config = default_config();
  config.doubleEdit.maxLatenessMs = 1;
  start_engine(config);
  ASSERT_TRUE(arm_macro(*engine, Mode::Double).ok());
  clear_emits();
  platform->push_timer_lateness(ms(2.5));  // the release of "f" comes 2 ms late
  run_job(*engine, job(Mode::Double));

  auto report = last_run();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, "late");
  ASSERT_EQ(report->samples.size(), 1u);
  EXPECT_NEAR(report->maxLatenessMs, 2.0, SPIN);
  EXPECT_NEAR(report->durationMs, 12.0, SPIN);
  // The late release is not sent; the guard releases the held "f" instead, before the timer.
  EXPECT_EQ(input_log(), (std::vector<std::string>{"key 21 down", "key 21 up"}));
  EXPECT_EQ(log_tail(4),
            (std::vector<std::string>{"key 21 up", "cancel timer", "priority 0", "close timer"}));
  EXPECT_EQ(error(), "Timing limit exceeded. Macro stopped; adjust delays or reduce system load.");
  EXPECT_FALSE(lock_state(*engine)->armed);
  EXPECT_EQ(emits().size(), 2u);  // the error's and the cycle's
}

TEST_F(Runner, AnOvershootingEndMakesTheCycleLate) {
  for (int i = 0; i < 7; ++i) platform->push_timer_lateness(ms(0));
  platform->push_timer_lateness(ms(30));  // the end wait: 29.5 ms past the cycle's end
  run_job(*engine, job(Mode::Double));
  auto report = last_run();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, "late");
  EXPECT_EQ(report->samples.size(), 8u);
  EXPECT_NEAR(report->durationMs, 279.5, 8 * SPIN);
  EXPECT_NEAR(report->maxLatenessMs, 29.5, 8 * SPIN);
  EXPECT_EQ(error(), "Timing limit exceeded. Macro stopped; adjust delays or reduce system load.");
}

TEST_F(Runner, AStopWhileWaitingForTheFirstReleaseCancelsTheCycle) {
  platform->at_time(t0 + ms(5), [this] { request_stop(*engine); });
  run_job(*engine, job(Mode::Double));
  auto report = last_run();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, "cancelled");
  ASSERT_EQ(report->samples.size(), 1u);
  EXPECT_TRUE(report->samples[0].down);
  EXPECT_DOUBLE_EQ(report->durationMs, 5.0);
  EXPECT_EQ(input_log(), (std::vector<std::string>{"key 21 down", "key 21 up"}));
  EXPECT_DOUBLE_EQ(input_times()[1], 5.0);
  EXPECT_EQ(error(), "");
}

TEST_F(Runner, ADryRunMeasuresButSendsNothing) {
  Config config = default_config();
  config.doubleEdit.repeatWhileHeld = true;  // a dry run never repeats
  start_engine(config);
  platform->push_timer_lateness(ms(0));
  platform->push_timer_lateness(ms(3));  // the first press of "left" comes 2.5 ms late
  run_job(*engine, job(Mode::Double, true));
  auto report = last_run();
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->dry);
  EXPECT_EQ(report->status, "complete");
  EXPECT_EQ(report->samples.size(), 8u);
  EXPECT_NEAR(report->maxLatenessMs, 2.5, SPIN);
  EXPECT_TRUE(platform->inputs().empty());
  EXPECT_EQ(emits().size(), 1u);
}

class RepeatingRunner : public Runner {
 public:
  void SetUp() override {
    Runner::SetUp();
    Config config = default_config();
    config.doubleEdit.repeatWhileHeld = true;  // pause between cycles: cooldownMs, 150
    start_engine(config);
    ASSERT_TRUE(arm_macro(*engine, Mode::Double).ok());
    key_down("v");
    running = take_job();
    ASSERT_TRUE(running);
    clear_emits();
  }
  std::optional<Job> running;
};

TEST_F(RepeatingRunner, CyclesFollowAfterThePauseUntilTheTriggerIsReleased) {
  platform->at_time(t0 + ms(405), [this] { key_up("v"); });  // in the second cycle's first hold
  run_job(*engine, *running);

  auto emitted = emits();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].lastRun->status, "complete");
  EXPECT_EQ(emitted[1].lastRun->status, "cancelled");
  EXPECT_EQ(emitted[1].lastRun->samples.size(), 1u);

  auto times = input_times();
  ASSERT_EQ(times.size(), 10u);             // a whole cycle, then the press and its release
  EXPECT_NEAR(times[8], 400.0, 10 * SPIN);  // 250 ms cycle + 150 ms pause
  EXPECT_NEAR(times[9], 405.0, 10 * SPIN);
  EXPECT_EQ(input_log().back(), "key 21 up");
  EXPECT_TRUE(lock_state(*engine)->armed);  // a trigger release keeps the macro armed
}

TEST_F(RepeatingRunner, AReleaseDuringThePauseEndsTheRun) {
  platform->at_time(t0 + ms(300), [this] { key_up("v"); });
  run_job(*engine, *running);
  EXPECT_EQ(emits().size(), 1u);
  EXPECT_EQ(last_run()->status, "complete");
  EXPECT_EQ(input_log(), DEFAULT_CYCLE);
  EXPECT_GE(elapsed_ms(t0, platform->now()), 300.0);
  EXPECT_LT(elapsed_ms(t0, platform->now()), 300.1);
}

TEST_F(Runner, DragNotchDelayHoldRelease) {
  struct Case {
    const char* scroll;
    std::uint64_t delay;
    std::vector<std::string> inputs;
    std::vector<double> times;
  };
  const Case cases[] = {
      {"down", 4, {"wheel -120", "button left down", "button left up"}, {0, 4, 100}},
      {"up", 4, {"wheel 120", "button left down", "button left up"}, {0, 4, 100}},
      {"none", 0, {"button left down", "button left up"}, {0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll);
    platform = std::make_shared<platform::fake::FakePlatform>();
    Config config = default_config();
    config.drag.scrollDir = c.scroll;
    config.drag.delayMs = c.delay;
    start_engine(config);
    ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
    platform->at_time(t0 + ms(100), [this] { key_up("f"); });
    key_down("f");
    ASSERT_TRUE(take_job());
    run_job(*engine, *current_job());
    EXPECT_EQ(input_log(), c.inputs);
    auto times = input_times();
    ASSERT_EQ(times.size(), c.times.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], SPIN);
    EXPECT_EQ(log_tail(4)[0], "button left up");
    EXPECT_EQ(log_tail(3), GUARD_RELEASE);
    EXPECT_FALSE(last_run());  // a drag run makes no report
    EXPECT_TRUE(lock_state(*engine)->armed);
  }
}

TEST_F(Runner, DragStoppedDuringTheDelayPressesNothing) {
  platform->at_time(t0 + ms(2), [this] { request_stop(*engine); });
  run_job(*engine, job(Mode::Drag));
  EXPECT_EQ(input_log(), (std::vector<std::string>{"wheel -120"}));
  EXPECT_EQ(platform->timers_alive(), 0);
  EXPECT_EQ(error(), "");
}

TEST_F(Runner, AStopBeforeTheRunBeganSendsNothing) {
  for (Mode mode : {Mode::Drag, Mode::Double}) {
    interrupt_run(*engine);
    run_job(*engine, job(mode));
    EXPECT_TRUE(platform->inputs().empty());
    EXPECT_FALSE(last_run());
    EXPECT_EQ(platform->timers_alive(), 0);
    EXPECT_TRUE(emits().empty());
  }
}

// Every failure ends the run with its text, after both guards have released what the run
// held; the previous report stays.
TEST_F(Runner, FailurePaths) {
  struct Case {
    const char* name;
    Mode mode;
    std::function<void(platform::fake::FakePlatform&)> script;
    const char* error;
    std::vector<std::string> inputs;
  };
  const char* refusal =
      "Windows rejected an input. Run the app with the same permissions as your game.";
  const Case cases[] = {
      {"no timer",
       Mode::Double,
       [](auto& p) { p.fail_timer_creation("Windows error 5"); },
       "Windows error 5",
       {}},
      {"arming the timer",
       Mode::Double,
       [](auto& p) { p.fail_arm(0); },
       VORLA_SYSTEM_NAME " could not schedule the high-resolution timer.",
       {"key 21 down", "key 21 up"}},
      {"the timer wait",
       Mode::Double,
       [](auto& p) { p.fail_wait(2); },
       VORLA_SYSTEM_NAME " timer wait failed.",
       {"key 21 down", "key 21 up", "button left down", "button left up"}},
      {"a refused press",
       Mode::Double,
       [](auto& p) { p.refuse_input(0); },
       refusal,
       {"key 21 down refused", "key 21 up"}},
      {"a refused release",
       Mode::Double,
       [](auto& p) { p.refuse_input(1); },
       refusal,
       {"key 21 down", "key 21 up refused", "key 21 up"}},
      {"the end wait", Mode::Double, [](auto& p) { p.fail_wait(7); },
       VORLA_SYSTEM_NAME " timer wait failed.", DEFAULT_CYCLE},
      {"a refused wheel notch",
       Mode::Drag,
       [](auto& p) { p.refuse_input(0); },
       refusal,
       {"wheel -120 refused"}},
      {"a refused drag press",
       Mode::Drag,
       [](auto& p) { p.refuse_input(1); },
       refusal,
       {"wheel -120", "button left down refused", "button left up"}},
      {"the drag delay",
       Mode::Drag,
       [](auto& p) { p.fail_arm(0); },
       VORLA_SYSTEM_NAME " could not schedule the high-resolution timer.",
       {"wheel -120"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform = std::make_shared<platform::fake::FakePlatform>();
    start_engine(default_config());
    ASSERT_TRUE(arm_macro(*engine, c.mode).ok());
    RunReport previous{"complete", true, 1.0, 0.0, {}};
    lock_state(*engine)->last_run = previous;
    c.script(*platform);
    run_job(*engine, job(c.mode));
    EXPECT_EQ(error(), c.error);
    EXPECT_FALSE(lock_state(*engine)->armed);
    EXPECT_EQ(input_log(), c.inputs);
    ASSERT_TRUE(last_run());
    EXPECT_TRUE(last_run()->dry);  // still the previous report
    EXPECT_EQ(platform->timers_alive(), 0);
    if (!c.inputs.empty()) {
      EXPECT_EQ(log_tail(3), GUARD_RELEASE);
    }
  }
}

TEST_F(Runner, ThePriorityIsRaisedOnlyFromNormalAndRestoredOnlyWhenRaised) {
  platform->set_priority(2);
  run_job(*engine, job(Mode::Double, true));
  EXPECT_TRUE(platform->priority_changes().empty());

  platform->set_priority(-1);
  run_job(*engine, job(Mode::Double, true));
  EXPECT_EQ(platform->priority_changes(), (std::vector<int>{1, -1}));

  platform = std::make_shared<platform::fake::FakePlatform>();
  start_engine(default_config());
  platform->fail_priority_change();
  run_job(*engine, job(Mode::Double, true));
  EXPECT_TRUE(platform->priority_changes().empty());
  EXPECT_EQ(last_run()->status, "complete");  // the run went on at the old priority
}

// The real worker thread on the fake platform.
class Worker : public Runner {
 public:
  void start_worker() {
    add_engine_thread(*engine, std::thread(worker_loop, std::move(jobs), std::weak_ptr(engine)));
  }
  void TearDown() override {
    if (engine) shutdown_engine(*engine);
  }
};

TEST_F(Worker, HoldsTheDragOutputUntilTheTriggerIsReleased) {
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  start_worker();
  key_down("f");
  platform->wait_until_blocked(1);  // the hold
  EXPECT_EQ(input_log(), (std::vector<std::string>{"wheel -120", "button left down"}));
  key_up("f");
  wait_for_emit([](const StatusSnapshot& s) { return !s.running && s.sequence > 2; });
  EXPECT_EQ(input_log(),
            (std::vector<std::string>{"wheel -120", "button left down", "button left up"}));
  EXPECT_TRUE(lock_state(*engine)->armed);
  EXPECT_GT(lock_state(*engine)->cooldown_until, platform->now());
}

TEST_F(Worker, ATriggerTappedBeforeTheRunBeganSendsNothingButCoolsDown) {
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  key_down("f");
  key_up("f");
  start_worker();
  wait_for_emit([](const StatusSnapshot& s) { return !s.running && s.sequence > 2; });
  EXPECT_TRUE(platform->inputs().empty());
  EXPECT_EQ(lock_state(*engine)->cooldown_until, platform->now() + ms(15));
}

TEST_F(Worker, AnExceptionInARunIsReportedAndTheWorkerGoesOn) {
  std::atomic<bool> thrown{false};
  on_emit = [&](const StatusSnapshot& s) {
    if (s.lastRun && !thrown.exchange(true)) {
      throw std::runtime_error("boom");
    }
  };
  start_worker();
  ASSERT_TRUE(start_dry_run(*engine).ok());
  wait_for_emit([](const StatusSnapshot& s) { return !s.running && !s.error.empty(); });
  EXPECT_EQ(error(), "The macro worker stopped unexpectedly.");
  EXPECT_EQ(platform->timers_alive(), 0);

  // The next job runs: the shutdown's absent job comes after it, and the join returns only
  // once the worker has finished it.
  ASSERT_TRUE(start_dry_run(*engine).ok());
  shutdown_engine(*engine);
  EXPECT_FALSE(current_job());
}

// A status callback that throws every time it is called on the worker: at the end of a
// double-edit cycle, again on the run's error path, and in the end-of-run report. The
// process goes on, the output is released, the run ends with its error, and the worker
// plays the next job.
TEST_F(Worker, AStatusCallbackThatAlwaysThrowsOnTheWorkerEndsOnlyTheRun) {
  const std::thread::id test_thread = std::this_thread::get_id();
  std::atomic<bool> throwing{true};
  on_emit = [&](const StatusSnapshot&) {
    if (throwing && std::this_thread::get_id() != test_thread) throw std::bad_alloc();
  };
  auto wait_idle = [&] {
    for (int i = 0; i < 2000 && (current_job() || error().empty()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(current_job());
  };
  start_worker();

  // The drag hold ends by the trigger's release; the report of its end throws.
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  key_down("f");
  platform->wait_until_blocked(1);
  key_up("f");
  wait_idle();
  EXPECT_EQ(input_log(),
            (std::vector<std::string>{"wheel -120", "button left down", "button left up"}));
  EXPECT_EQ(error(), WORKER_STOPPED_UNEXPECTEDLY);
  EXPECT_FALSE(lock_state(*engine)->armed);
  EXPECT_EQ(platform->timers_alive(), 0);

  // A double-edit cycle: the throw comes at the cycle's end, then on the error path.
  lock_state(*engine)->error.clear();
  ASSERT_TRUE(start_dry_run(*engine).ok());
  wait_idle();
  EXPECT_EQ(error(), WORKER_STOPPED_UNEXPECTEDLY);
  EXPECT_EQ(platform->timers_alive(), 0);

  throwing = false;
  clear_emits();
  ASSERT_TRUE(start_dry_run(*engine).ok());
  wait_for_emit([](const StatusSnapshot& s) { return !s.running && s.lastRun; });
  EXPECT_EQ(last_run()->status, "complete");
}

}  // namespace
}  // namespace vorla
