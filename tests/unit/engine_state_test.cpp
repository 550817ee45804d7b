#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "engine/engine.hpp"
#include "engine_fixture.hpp"

namespace vorla {
namespace {

using testing_support::EngineFixture;
using testing_support::ms;

// The defaults: toggle "insert", drag trigger "f" (settle 15 ms), double-edit trigger "v"
// (cool-down 150 ms).
enum class Start {
  NotReady,
  Ready,          // ready, disarmed, idle, selectedMode drag
  ArmedDrag,      // armed drag, idle
  ArmedDouble,    // armed double, idle
  RunningDrag,    // armed drag, a real drag run taken by the worker
  RunningDouble,  // armed double, a real double-edit run (repeatWhileHeld as configured)
  RunningDry,     // a dry run taken by the worker
  ShutDown,
};

struct Queued {
  Mode mode;
  bool dry;
};

struct Case {
  const char* name;
  Start start;
  std::function<std::string(EngineFixture&)> events;  // gives the last operation's text
  std::optional<Mode> armed;
  bool running;
  std::optional<Queued> queued;
  int emits;
  const char* text;
  const char* error;
  bool stop_signal;
  bool repeat_while_held = false;
};

std::string text_of(const Status& status) {
  return status.ok() ? "" : status.error();
}

class EngineStateMachine : public EngineFixture {
 protected:
  void enter(Start start, bool repeat) {
    if (repeat) {
      Config config = default_config();
      config.doubleEdit.repeatWhileHeld = true;
      engine.reset();
      jobs = JobReceiver();
      create(config);
    }
    if (start == Start::NotReady) return;
    mark_hooks_ready(*engine);
    switch (start) {
      case Start::ArmedDrag:
      case Start::RunningDrag:
        ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
        break;
      case Start::ArmedDouble:
      case Start::RunningDouble:
        ASSERT_TRUE(arm_macro(*engine, Mode::Double).ok());
        break;
      case Start::RunningDry:
        ASSERT_TRUE(start_dry_run(*engine).ok());
        break;
      case Start::ShutDown:
        jobs = JobReceiver();  // no worker: the shutdown's send must not wait
        shutdown_engine(*engine);
        break;
      default:
        break;
    }
    if (start == Start::RunningDrag) key_down("f");
    if (start == Start::RunningDouble) key_down("v");
    take_job();
    clear_emits();
  }
};

TEST_F(EngineStateMachine, Table) {
  const Case cases[] = {
      {"arming before the hooks are ready", Start::NotReady,
       [](EngineFixture& f) { return text_of(arm_macro(*f.engine, Mode::Double)); }, std::nullopt,
       false, std::nullopt, 0, "The native input engine is not ready.", "", false},
      {"a dry run before the hooks are ready still stops first", Start::NotReady,
       [](EngineFixture& f) { return text_of(start_dry_run(*f.engine)); }, std::nullopt, false,
       std::nullopt, 1, "The native engine is not ready.", "", true},
      {"arming", Start::Ready,
       [](EngineFixture& f) { return text_of(arm_macro(*f.engine, Mode::Double)); }, Mode::Double,
       false, std::nullopt, 1, "", "", false},
      {"arming the armed macro disarms", Start::ArmedDrag,
       [](EngineFixture& f) { return text_of(arm_macro(*f.engine, Mode::Drag)); }, std::nullopt,
       false, std::nullopt, 1, "", "", true},
      {"switching macros leaves the stop signal alone", Start::ArmedDrag,
       [](EngineFixture& f) { return text_of(arm_macro(*f.engine, Mode::Double)); }, Mode::Double,
       false, std::nullopt, 1, "", "", false},
      {"the toggle key arms the selected macro", Start::Ready,
       [](EngineFixture& f) {
         f.key_down("insert");
         return std::string();
       },
       Mode::Drag, false, std::nullopt, 1, "", "", false},
      {"the toggle key disarms", Start::ArmedDrag,
       [](EngineFixture& f) {
         f.key_down("insert");
         return std::string();
       },
       std::nullopt, false, std::nullopt, 1, "", "", true},
      {"a held toggle key toggles once", Start::Ready,
       [](EngineFixture& f) {
         f.key_down("insert");
         f.key_down("insert");
         f.key_down("insert");
         return std::string();
       },
       Mode::Drag, false, std::nullopt, 1, "", "", false},
      {"the toggle key does nothing while the own window is in front", Start::ArmedDrag,
       [](EngineFixture& f) {
         f.key_down("insert", true);
         return std::string();
       },
       Mode::Drag, false, std::nullopt, 0, "", "", false},
      {"a trigger press queues a real run", Start::ArmedDrag,
       [](EngineFixture& f) {
         f.key_down("f");
         return std::string();
       },
       Mode::Drag, true, Queued{Mode::Drag, false}, 1, "", "", false},
      {"a held trigger starts one run", Start::ArmedDouble,
       [](EngineFixture& f) {
         f.key_down("v");
         f.key_down("v");
         return std::string();
       },
       Mode::Double, true, Queued{Mode::Double, false}, 1, "", "", false},
      {"the trigger does nothing while the own window is in front", Start::ArmedDrag,
       [](EngineFixture& f) {
         f.key_down("f", true);
         return std::string();
       },
       Mode::Drag, false, std::nullopt, 0, "", "", false},
      {"the other macro's trigger does nothing", Start::ArmedDrag,
       [](EngineFixture& f) {
         f.key_down("v");
         return std::string();
       },
       Mode::Drag, false, std::nullopt, 0, "", "", false},
      {"a trigger while disarmed does nothing", Start::Ready,
       [](EngineFixture& f) {
         f.key_down("f");
         return std::string();
       },
       std::nullopt, false, std::nullopt, 0, "", "", false},
      {"a trigger during a run does nothing", Start::RunningDouble,
       [](EngineFixture& f) {
         f.key_up("v");
         f.key_down("v");
         return std::string();
       },
       Mode::Double, true, std::nullopt, 0, "", "", false},
      {"releasing the drag trigger stops the run and keeps it armed", Start::RunningDrag,
       [](EngineFixture& f) {
         f.key_up("f");
         return std::string();
       },
       Mode::Drag, true, std::nullopt, 0, "", "", true},
      {"the drag release counts also with the own window in front", Start::RunningDrag,
       [](EngineFixture& f) {
         f.key_up("f", true);
         return std::string();
       },
       Mode::Drag, true, std::nullopt, 0, "", "", true},
      {"releasing a single double-edit trigger lets it play", Start::RunningDouble,
       [](EngineFixture& f) {
         f.key_up("v");
         return std::string();
       },
       Mode::Double, true, std::nullopt, 0, "", "", false},
      {"releasing a repeating double-edit trigger stops it", Start::RunningDouble,
       [](EngineFixture& f) {
         f.key_up("v");
         return std::string();
       },
       Mode::Double, true, std::nullopt, 0, "", "", true, true},
      {"releasing the trigger never ends a dry run", Start::RunningDry,
       [](EngineFixture& f) {
         f.key_down("v");
         f.key_up("v");
         return std::string();
       },
       std::nullopt, true, std::nullopt, 0, "", "", false, true},
      {"escape stops and disarms, also with the own window in front", Start::RunningDrag,
       [](EngineFixture& f) {
         f.key_down("escape", true);
         return std::string();
       },
       std::nullopt, true, std::nullopt, 1, "", "", true},
      {"arming the other macro during a run", Start::RunningDrag,
       [](EngineFixture& f) { return text_of(arm_macro(*f.engine, Mode::Double)); }, Mode::Drag,
       true, std::nullopt, 0, "Wait for the current macro to stop.", "", false},
      {"arming the running macro disarms and stops it", Start::RunningDrag,
       [](EngineFixture& f) { return text_of(arm_macro(*f.engine, Mode::Drag)); }, std::nullopt,
       true, std::nullopt, 1, "", "", true},
      {"a dry run disarms, then queues", Start::ArmedDrag,
       [](EngineFixture& f) { return text_of(start_dry_run(*f.engine)); }, std::nullopt, true,
       Queued{Mode::Double, true}, 2, "", "", false},
      {"a dry run during a run", Start::RunningDouble,
       [](EngineFixture& f) { return text_of(start_dry_run(*f.engine)); }, Mode::Double, true,
       std::nullopt, 0, "Stop the current macro first.", "", false},
      {"stop with an error", Start::RunningDouble,
       [](EngineFixture& f) {
         stop_with_error(*f.engine, "Timing limit exceeded.");
         return std::string();
       },
       std::nullopt, true, std::nullopt, 1, "", "Timing limit exceeded.", true},
      {"arming clears the error", Start::Ready,
       [](EngineFixture& f) {
         stop_with_error(*f.engine, "x");
         return text_of(arm_macro(*f.engine, Mode::Drag));
       },
       Mode::Drag, false, std::nullopt, 2, "", "", true},
      {"replacing the settings clears the error and emits nothing", Start::ArmedDrag,
       [](EngineFixture& f) {
         lock_state(*f.engine)->error = "old";
         replace_config(*f.engine, default_config());
         return std::string();
       },
       Mode::Drag, false, std::nullopt, 0, "", "", false},
      {"replacing the settings keeps the text of a lost listener", Start::ArmedDrag,
       [](EngineFixture& f) {
         engine_thread_lost(*f.engine, LISTENER_STOPPED_UNEXPECTEDLY, false);
         replace_config(*f.engine, default_config());
         return text_of(arm_macro(*f.engine, Mode::Drag));
       },
       std::nullopt, false, std::nullopt, 1, "The native input engine is not ready.",
       LISTENER_STOPPED_UNEXPECTEDLY, true},
      {"request_stop emits even when idle", Start::Ready,
       [](EngineFixture& f) {
         request_stop(*f.engine);
         return std::string();
       },
       std::nullopt, false, std::nullopt, 1, "", "", true},
      {"the end of a run keeps the macro armed", Start::RunningDrag,
       [](EngineFixture& f) {
         finish_run(*f.engine, *f.current_job());
         return std::string();
       },
       Mode::Drag, false, std::nullopt, 1, "", "", false},
      {"after a shutdown keys are ignored", Start::ShutDown,
       [](EngineFixture& f) {
         f.key_down("insert");
         f.key_down("escape");
         return std::string();
       },
       std::nullopt, false, std::nullopt, 0, "", "", true},
      {"after a shutdown arming is refused", Start::ShutDown,
       [](EngineFixture& f) { return text_of(arm_macro(*f.engine, Mode::Drag)); }, std::nullopt,
       false, std::nullopt, 0, "The native input engine is not ready.", "", true},
      {"after a shutdown a dry run is refused", Start::ShutDown,
       [](EngineFixture& f) { return text_of(start_dry_run(*f.engine)); }, std::nullopt, false,
       std::nullopt, 1, "The native engine is not ready.", "", true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    platform = std::make_shared<platform::fake::FakePlatform>();
    jobs = JobReceiver();
    engine.reset();
    create(default_config());
    enter(c.start, c.repeat_while_held);
    if (HasFatalFailure()) return;

    EXPECT_EQ(c.events(*this), c.text);

    auto state = lock_state(*engine);
    EXPECT_EQ(state->armed, c.armed);
    EXPECT_EQ(state->current_job.has_value(), c.running);
    EXPECT_EQ(state->error, c.error);
    if (c.armed) {
      EXPECT_EQ(state->config->selectedMode, *c.armed);
    }
    state.unlock();
    EXPECT_EQ(engine->stop_flag.load(), c.stop_signal);

    std::optional<Job> queued = take_job();
    EXPECT_EQ(queued.has_value(), c.queued.has_value());
    if (queued && c.queued) {
      EXPECT_EQ(queued->mode, c.queued->mode);
      EXPECT_EQ(queued->dry, c.queued->dry);
    }

    auto emitted = emits();
    EXPECT_EQ(static_cast<int>(emitted.size()), c.emits);
    if (!emitted.empty()) {
      const StatusSnapshot& last = emitted.back();
      EXPECT_EQ(last.armed, c.armed);
      EXPECT_EQ(last.running, c.running);
      EXPECT_EQ(last.error, c.error);
    }
  }
}

TEST_F(EngineStateMachine, CoolDownAfterEveryRunHoldsBackOnlyRealRuns) {
  mark_hooks_ready(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  key_down("f");
  key_up("f");
  std::optional<Job> job = take_job();
  ASSERT_TRUE(job);
  finish_run(*engine, *job);  // drag settle: 15 ms

  platform->advance(ms(14.999));
  key_down("f");
  EXPECT_FALSE(current_job());
  key_up("f");
  platform->advance(ms(0.001));  // exactly at the end of the cool-down
  key_down("f");
  EXPECT_TRUE(current_job());
  key_up("f");
  finish_run(*engine, *take_job());

  // A dry run ignores the cool-down, and its own (the double edit's 150 ms) delays the next
  // real run.
  ASSERT_TRUE(start_dry_run(*engine).ok());
  finish_run(*engine, *take_job());
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  platform->advance(ms(149));
  key_down("f");
  EXPECT_FALSE(current_job());
  key_up("f");
  platform->advance(ms(1));
  key_down("f");
  EXPECT_TRUE(current_job());
}

// The worker is drawn to the queuing thread only for a run that is queued: never while a run
// is in progress (that would move a timing thread in the middle of its run), and never for
// a press that queues nothing.
TEST_F(EngineStateMachine, TheWorkerIsDrawnOnlyForAQueuedRun) {
  auto draws = [this] { return std::ranges::count(platform->log(), std::string("draw worker")); };
  mark_hooks_ready(*engine);
  key_down("f");  // not armed
  key_up("f");
  EXPECT_EQ(draws(), 0);

  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  key_down("f");
  EXPECT_EQ(draws(), 1);
  ASSERT_TRUE(current_job());
  key_up("f");
  key_down("f");  // the run is still in progress
  EXPECT_EQ(draws(), 1);
  key_up("f");
  finish_run(*engine, *take_job());
  key_down("f");  // within the cool-down
  EXPECT_EQ(draws(), 1);
}

// A run keeps the settings it was queued with: new settings during the run change neither
// which release ends it nor the cool-down after it.
TEST_F(EngineStateMachine, ARunKeepsTheSettingsOfItsStart) {
  mark_hooks_ready(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  key_down("f");
  std::optional<Job> job = take_job();
  ASSERT_TRUE(job);

  Config changed = default_config();
  changed.drag.triggerKey = "g";
  changed.drag.settleMs = 40;
  replace_config(*engine, changed);
  EXPECT_EQ(job->config->drag.triggerKey, "f");
  EXPECT_EQ(lock_state(*engine)->current_job->config->drag.triggerKey, "f");

  key_up("g");
  EXPECT_FALSE(engine->stop_flag.load());
  key_up("f");
  EXPECT_TRUE(engine->stop_flag.load());

  finish_run(*engine, *job);  // the old settle, 15 ms
  platform->advance(ms(15));
  key_down("g");
  std::optional<Job> next = take_job();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->config->drag.triggerKey, "g");
}

TEST_F(EngineStateMachine, WorkerGoneRecordsTheErrorAndDisarms) {
  mark_hooks_ready(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  jobs = JobReceiver();  // the worker has gone
  clear_emits();
  key_down("f");
  auto state = lock_state(*engine);
  EXPECT_EQ(state->error, "The input worker is unavailable.");
  EXPECT_FALSE(state->armed);
  EXPECT_FALSE(state->current_job);
  state.unlock();
  EXPECT_EQ(emits().size(), 1u);
}

TEST_F(EngineStateMachine, CreateEngineGivesTheStopEventFailure) {
  platform->fail_stop_event_creation("Windows error 8");
  auto created = create_engine(
      default_config(), [](StatusSnapshot) {}, [] {}, platform);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "Windows error 8");
}

TEST_F(EngineStateMachine, SnapshotCopiesTheStateAndWarning) {
  mark_hooks_ready(*engine);
  set_warning(*engine, "Settings could not be read.");
  platform->set_focused(true);
  RunReport report{"late", true, 1.5, 30.0, {{0, 0.25, "f", true}}};
  lock_state(*engine)->last_run = report;
  StatusSnapshot snapshot = make_snapshot(*engine);
  EXPECT_EQ(snapshot.config, default_config());
  EXPECT_EQ(snapshot.warning, "Settings could not be read.");
  EXPECT_TRUE(snapshot.ready);
  EXPECT_TRUE(snapshot.focused);
  ASSERT_TRUE(snapshot.lastRun);
  EXPECT_EQ(snapshot.lastRun->status, "late");
  ASSERT_EQ(snapshot.lastRun->samples.size(), 1u);
  EXPECT_EQ(snapshot.lastRun->samples[0].key, "f");
  EXPECT_TRUE(emits().empty());  // set_warning emits nothing
}

TEST_F(EngineStateMachine, ShutdownHappensOnceAndEndsListenerAndWorker) {
  mark_hooks_ready(*engine);
  auto quit = std::make_shared<platform::fake::FakeListenerQuit>();
  set_listener_quit(*engine, quit);
  std::optional<std::optional<Job>> received;
  add_engine_thread(
      *engine, std::thread([&, jobs = std::move(jobs)]() mutable { received = jobs.receive(); }));
  shutdown_engine(*engine);
  shutdown_engine(*engine);
  EXPECT_EQ(quit->quits(), 1);
  ASSERT_TRUE(received);  // joined: the worker got the absent job
  EXPECT_FALSE(received->has_value());
  EXPECT_EQ(emits().size(), 1u);
  EXPECT_TRUE(engine->threads.empty());
}

}  // namespace
}  // namespace vorla
