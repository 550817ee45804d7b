// A stop, disarm or shutdown that races a trigger press, and snapshots emitted from several
// threads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "engine/engine.hpp"
#include "engine_fixture.hpp"

namespace vorla {
namespace {

using testing_support::EngineFixture;

class EngineRace : public EngineFixture {
 public:
  // While the trigger press is inside its critical section (resetting the stop signal, after
  // the armed check and before the queuing), another thread starts `racer` and the press
  // goes on once that thread is running.
  void press_trigger_while(std::function<void()> racer) {
    std::future<void> running = started.get_future();
    bool launched = false;
    platform->on_stop_reset([&] {
      if (launched) return;
      launched = true;
      racer_thread = std::thread([this, racer] {
        started.set_value();
        racer();
      });
      running.wait();
    });
    key_down("f");
  }

  std::promise<void> started;
  std::thread racer_thread;
};

TEST_F(EngineRace, AStopDuringTheTriggerPressReachesTheQueuedRun) {
  mark_hooks_ready(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  press_trigger_while([this] { request_stop(*engine); });
  racer_thread.join();

  // Either the run was never queued, or its stop signal is set: here the press decided
  // first, so the run is queued and the stop that came after it is still pending.
  auto state = lock_state(*engine);
  EXPECT_FALSE(state->armed);
  EXPECT_TRUE(state->current_job);
  state.unlock();
  EXPECT_TRUE(take_job());
  EXPECT_TRUE(engine->stop_flag.load());
}

TEST_F(EngineRace, ADisarmDuringTheTriggerPressReachesTheQueuedRun) {
  mark_hooks_ready(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  press_trigger_while([this] { (void)arm_macro(*engine, Mode::Drag); });
  racer_thread.join();
  EXPECT_FALSE(lock_state(*engine)->armed);
  EXPECT_TRUE(engine->stop_flag.load());
}

TEST_F(EngineRace, AStopBeforeTheTriggerPressStartsNoRun) {
  mark_hooks_ready(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  request_stop(*engine);
  key_down("f");
  EXPECT_FALSE(current_job());
  EXPECT_FALSE(take_job());
}

// A shutdown that races the trigger press: the worker holds the drag output until the stop
// event, so a lost stop would leave it holding forever and the join would never return.
TEST_F(EngineRace, AShutdownDuringTheTriggerPressEndsTheHeldRunAndJoins) {
  mark_hooks_ready(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Drag).ok());
  std::weak_ptr<Engine> weak = engine;
  add_engine_thread(*engine, std::thread([weak, jobs = std::move(jobs)]() mutable {
    while (auto message = jobs.receive()) {
      if (!*message) return;
      std::shared_ptr<Engine> strong = weak.lock();
      if (!strong) continue;
      strong->stop_event->wait();  // the drag hold
      finish_run(*strong, **message);
    }
  }));

  press_trigger_while([this] { shutdown_engine(*engine); });
  racer_thread.join();
  EXPECT_TRUE(engine->threads.empty());
  EXPECT_FALSE(current_job());
  EXPECT_TRUE(engine->shut_down.load());
}

TEST_F(EngineRace, SnapshotsCarryIncreasingSequenceNumbers) {
  mark_hooks_ready(*engine);
  StatusSnapshot first = make_snapshot(*engine);
  ASSERT_TRUE(arm_macro(*engine, Mode::Double).ok());
  StatusSnapshot second = make_snapshot(*engine);
  EXPECT_LT(first.sequence, second.sequence);
  ASSERT_EQ(emits().size(), 1u);
  EXPECT_LT(first.sequence, emits()[0].sequence);
  EXPECT_LT(emits()[0].sequence, second.sequence);
}

// Two threads change the state and emit at the same time. A receiver that keeps only the
// snapshot with the highest sequence number ends with the final state, whatever order the
// callbacks ran in.
TEST_F(EngineRace, TheNewestSnapshotShowsTheFinalState) {
  mark_hooks_ready(*engine);
  auto toggler = [this] {
    for (int i = 0; i < 500; ++i) (void)arm_macro(*engine, Mode::Double);
  };
  auto stopper = [this] {
    for (int i = 0; i < 500; ++i) request_stop(*engine);
  };
  std::thread a(toggler), b(stopper);
  a.join();
  b.join();

  auto emitted = emits();
  auto newest = std::max_element(
      emitted.begin(), emitted.end(),
      [](const StatusSnapshot& l, const StatusSnapshot& r) { return l.sequence < r.sequence; });
  ASSERT_NE(newest, emitted.end());
  EXPECT_EQ(newest->armed, lock_state(*engine)->armed);
  std::vector<std::uint64_t> sequences;
  for (const StatusSnapshot& s : emitted) sequences.push_back(s.sequence);
  std::sort(sequences.begin(), sequences.end());
  EXPECT_EQ(std::adjacent_find(sequences.begin(), sequences.end()), sequences.end());
}

}  // namespace
}  // namespace vorla
