// Whole runs on the Linux backend: the engine, its worker thread and the precise wait on the
// real clock and timer, the input as the X server receives it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/runner.hpp"
#include "linux/private_x_server.hpp"
#include "linux/x_observer.hpp"
#include "platform/platform.hpp"

namespace vorla {
namespace {

using namespace std::chrono_literals;
using testing::RawInput;
using testing::XObserver;
using Type = RawInput::Type;

constexpr unsigned KEY_F = 41;  // "f": evdev 33 + 8
constexpr unsigned LEFT = 1, WHEEL_DOWN = 5;

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::use_private_x_server()) << "Xvfb could not be started";
    observer_ = std::make_unique<XObserver>();
    ASSERT_TRUE(observer_->ok()) << "no XInput 2 on the X server";
    observer_->drain();

    Config config = default_config();
    config.doubleEdit.maxLatenessMs = 1000;  // timing is the benchmark's business, not ours
    auto created = create_engine(
        config,
        [this](StatusSnapshot snapshot) {
          std::lock_guard lock(mutex_);
          snapshots_.push_back(std::move(snapshot));
          changed_.notify_all();
        },
        [] {}, platform::native_platform());
    ASSERT_TRUE(created.ok()) << created.error();
    engine_ = std::move(created->engine);
    mark_hooks_ready(*engine_);
    add_engine_thread(*engine_, std::thread(worker_loop, std::move(created->jobs),
                                            std::weak_ptr<Engine>(engine_)));
  }

  void TearDown() override {
    if (engine_) shutdown_engine(*engine_);
  }

  // Waits for the end of the next run (its cool-down's snapshot).
  StatusSnapshot wait_for_end(std::size_t already_seen) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      for (std::size_t i = already_seen; i < snapshots_.size(); ++i) {
        if (!snapshots_[i].running && i > already_seen) return true;
      }
      return false;
    });
    return snapshots_.back();
  }
  std::size_t seen() {
    std::lock_guard lock(mutex_);
    return snapshots_.size();
  }

  static void expect_on_plan(const RunReport& run) {
    ASSERT_EQ(run.samples.size(), 8u);
    for (const Sample& sample : run.samples) {
      EXPECT_GE(sample.actual, static_cast<double>(sample.at)) << "a step went out early";
    }
    EXPECT_GE(run.durationMs, 250.0);
  }

  std::shared_ptr<Engine> engine_;
  std::unique_ptr<XObserver> observer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StatusSnapshot> snapshots_;
};

TEST_F(EngineRun, ARealDoubleEditReachesTheServerInPlanOrder) {
  ASSERT_TRUE(arm_macro(*engine_, Mode::Double).ok());
  const std::size_t before = seen();
  handle_key(*engine_, "v", true, false);
  EXPECT_EQ(observer_->collect(8), (std::vector<RawInput>{
                                       {Type::KeyDown, KEY_F},
                                       {Type::KeyUp, KEY_F},
                                       {Type::ButtonDown, LEFT},
                                       {Type::ButtonUp, LEFT},
                                       {Type::KeyDown, KEY_F},
                                       {Type::KeyUp, KEY_F},
                                       {Type::ButtonDown, LEFT},
                                       {Type::ButtonUp, LEFT},
                                   }));
  StatusSnapshot end = wait_for_end(before);
  handle_key(*engine_, "v", false, false);
  ASSERT_TRUE(end.lastRun);
  EXPECT_EQ(end.lastRun->status, "complete");
  EXPECT_FALSE(end.lastRun->dry);
  expect_on_plan(*end.lastRun);
}

TEST_F(EngineRun, ADryRunIsMeasuredAndSendsNothing) {
  const std::size_t before = seen();
  ASSERT_TRUE(start_dry_run(*engine_).ok());
  StatusSnapshot end = wait_for_end(before + 1);  // after the dry run's own stop
  ASSERT_TRUE(end.lastRun);
  EXPECT_EQ(end.lastRun->status, "complete");
  EXPECT_TRUE(end.lastRun->dry);
  expect_on_plan(*end.lastRun);
  EXPECT_FALSE(observer_->next(100ms));
}

TEST_F(EngineRun, ADragNotchesHoldsAndReleasesWithTheTrigger) {
  ASSERT_TRUE(arm_macro(*engine_, Mode::Drag).ok());
  const std::size_t before = seen();
  handle_key(*engine_, "f", true, false);
  EXPECT_EQ(observer_->collect(3), (std::vector<RawInput>{{Type::ButtonDown, WHEEL_DOWN},
                                                          {Type::ButtonUp, WHEEL_DOWN},
                                                          {Type::ButtonDown, LEFT}}));
  handle_key(*engine_, "f", false, false);
  EXPECT_EQ(observer_->collect(1), (std::vector<RawInput>{{Type::ButtonUp, LEFT}}));
  StatusSnapshot end = wait_for_end(before);
  EXPECT_EQ(end.armed, Mode::Drag);
}

}  // namespace
}  // namespace vorla
