// A whole dry run of the engine on the Windows backend: the worker thread, the
// high-resolution timer and the performance counter under Wine. Timing under Wine says
// nothing about Windows, so only the plan's order and "never early" are checked.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/runner.hpp"
#include "platform/platform.hpp"

namespace vorla {
namespace {

TEST(WindowsEngineRun, ADryRunPlaysThePlanOnTheRealTimer) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<StatusSnapshot> snapshots;
  Config config = default_config();
  config.doubleEdit.maxLatenessMs = 10'000;
  auto created = create_engine(
      config,
      [&](StatusSnapshot snapshot) {
        std::lock_guard lock(mutex);
        snapshots.push_back(std::move(snapshot));
        changed.notify_all();
      },
      [] {}, platform::native_platform());
  ASSERT_TRUE(created.ok()) << created.error();
  std::shared_ptr<Engine> engine = std::move(created->engine);
  mark_hooks_ready(*engine);
  add_engine_thread(
      *engine, std::thread(worker_loop, std::move(created->jobs), std::weak_ptr<Engine>(engine)));

  ASSERT_TRUE(start_dry_run(*engine).ok());
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return snapshots.size() >= 4; });  // stop, queued, cycle, end
  }
  shutdown_engine(*engine);

  const std::optional<RunReport> run = lock_state(*engine)->last_run;
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, "complete");
  EXPECT_TRUE(run->dry);
  ASSERT_EQ(run->samples.size(), 8u);
  for (const Sample& sample : run->samples) {
    EXPECT_GE(sample.actual, static_cast<double>(sample.at)) << "a step went out early";
  }
  EXPECT_GE(run->durationMs, 250.0);
  EXPECT_TRUE(lock_state(*engine)->error.empty());
}

}  // namespace
}  // namespace vorla
