#pragma once
// An engine on the fake platform, with its emitted snapshots recorded.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "platform/fake/fake_platform.hpp"

namespace vorla::testing_support {

using platform::fake::FakePlatform;
using platform::fake::ms;

class EngineFixture : public ::testing::Test {
 public:
  void SetUp() override { create(default_config()); }

  void create(Config config) {
    auto created = create_engine(
        std::move(config),
        [this](StatusSnapshot snapshot) {
          if (on_emit) on_emit(snapshot);
          std::lock_guard lock(emits_mutex_);
          emits_.push_back(std::move(snapshot));
          emitted_.notify_all();
        },
        [] {}, platform);
    ASSERT_TRUE(created.ok()) << created.error();
    engine = std::move(created->engine);
    jobs = std::move(created->jobs);
  }

  std::vector<StatusSnapshot> emits() {
    std::lock_guard lock(emits_mutex_);
    return emits_;
  }
  // Blocks until a snapshot satisfying `test` has been emitted.
  template <typename Test>
  void wait_for_emit(Test test) {
    std::unique_lock lock(emits_mutex_);
    emitted_.wait(lock, [&] {
      for (const StatusSnapshot& snapshot : emits_) {
        if (test(snapshot)) return true;
      }
      return false;
    });
  }
  void clear_emits() {
    std::lock_guard lock(emits_mutex_);
    emits_.clear();
  }
  // The job waiting in the channel, taken out as the worker would.
  std::optional<Job> take_job() {
    auto message = jobs.try_receive();
    if (!message) return std::nullopt;
    return std::move(*message);
  }
  std::optional<Job> current_job() { return lock_state(*engine)->current_job; }

  void key_down(const std::string& name, bool focused = false) {
    handle_key(*engine, name, true, focused);
  }
  void key_up(const std::string& name, bool focused = false) {
    handle_key(*engine, name, false, focused);
  }

  // Called with every snapshot before it is recorded (on the emitting thread); may throw.
  std::function<void(const StatusSnapshot&)> on_emit;
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::shared_ptr<Engine> engine;
  JobReceiver jobs;

 private:
  std::mutex emits_mutex_;
  std::condition_variable emitted_;
  std::vector<StatusSnapshot> emits_;
};

}  // namespace vorla::testing_support
