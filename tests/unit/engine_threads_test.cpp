// Starting the engine's threads with a scripted listener on the fake platform: the reply
// decides readiness, a shutdown always reaches the listener, and the listener's events
// reach the engine.

#include "engine/engine_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "support/scripted_listener.hpp"

namespace vorla {
namespace {

using namespace std::chrono_literals;
using testing_support::ScriptedListener;

class EngineThreads : public ::testing::Test {
 protected:
  void start(ScriptedListener::Start script, std::string failure = "The listener failed.") {
    auto created = create_engine(
        default_config(),
        [this](StatusSnapshot) {
          if (throw_on_thread_ == std::this_thread::get_id()) throw std::bad_alloc();
        },
        [this] { ++shows_; }, platform_);
    ASSERT_TRUE(created.ok());
    engine_ = std::move(created->engine);
    auto listener = std::make_unique<ScriptedListener>(script, std::move(failure));
    listener_ = listener->shared();
    ASSERT_TRUE(start_engine_threads(engine_, std::move(created->jobs), std::move(listener)).ok());
  }
  void TearDown() override {
    if (engine_) shutdown_engine(*engine_);
  }
  const platform::ListenerEvents& events() { return *listener_->events; }

  std::shared_ptr<platform::fake::FakePlatform> platform_ =
      std::make_shared<platform::fake::FakePlatform>();
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<ScriptedListener::Shared> listener_;
  std::atomic<int> shows_{0};
  // The status callback throws when called on this thread.
  std::atomic<std::thread::id> throw_on_thread_{};
};

TEST_F(EngineThreads, ReadyReplyMarksTheEngineReadyAndShutdownEndsBothThreads) {
  start(ScriptedListener::Start::Ready);
  const StatusSnapshot state = make_snapshot(*engine_);
  EXPECT_TRUE(state.ready);
  EXPECT_EQ(state.error, "");
  shutdown_engine(*engine_);
  EXPECT_TRUE(listener_->ended);
  std::lock_guard lock(engine_->threads_mutex);
  EXPECT_TRUE(engine_->threads.empty());
}

TEST_F(EngineThreads, ListenerFailureTextIsRecordedAndTheEngineStaysNotReady) {
  start(ScriptedListener::Start::Fail, "Windows input hooks could not start.");
  const StatusSnapshot state = make_snapshot(*engine_);
  EXPECT_FALSE(state.ready);
  EXPECT_EQ(state.error, "Windows input hooks could not start.");
  EXPECT_EQ(arm_macro(*engine_, Mode::Drag).error(), ENGINE_NOT_READY_FOR_ARMING);
  // Saving settings does not hide why the engine is not ready.
  replace_config(*engine_, default_config());
  EXPECT_EQ(make_snapshot(*engine_).error, "Windows input hooks could not start.");
}

// The listener never replies in time; its quit request was known before its thread
// started, so the shutdown that follows still ends it instead of waiting forever.
TEST_F(EngineThreads, NoReplyWithinTheDeadlineIsRecordedAndShutdownStillEndsTheListener) {
  const auto before = std::chrono::steady_clock::now();
  start(ScriptedListener::Start::Silent);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 5s);
  const StatusSnapshot state = make_snapshot(*engine_);
  EXPECT_FALSE(state.ready);
  EXPECT_EQ(state.error, HOOKS_DID_NOT_INITIALIZE);

  auto shutdown = std::async(std::launch::async, [this] { shutdown_engine(*engine_); });
  ASSERT_EQ(shutdown.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(listener_->ended);
}

TEST_F(EngineThreads, ListenerEventsReachTheEngine) {
  start(ScriptedListener::Start::Ready);
  events().key("insert", true);  // the toggle key arms the selected (drag) macro
  EXPECT_EQ(make_snapshot(*engine_).armed, Mode::Drag);
  events().key("insert", false);
  events().show();
  EXPECT_EQ(shows_, 1);
  events().session_stop();
  EXPECT_EQ(make_snapshot(*engine_).armed, std::nullopt);

  // With the program's own window in front the toggle key does nothing.
  platform_->set_focused(true);
  events().key("insert", true);
  events().key("insert", false);
  EXPECT_EQ(make_snapshot(*engine_).armed, std::nullopt);
}

// A key held while the session locks may be released unseen; its next press must count.
TEST_F(EngineThreads, SessionStopForgetsHeldKeys) {
  start(ScriptedListener::Start::Ready);
  events().key("insert", true);
  ASSERT_EQ(make_snapshot(*engine_).armed, Mode::Drag);
  events().session_stop();  // locked while "insert" is down; its release never arrives
  ASSERT_EQ(make_snapshot(*engine_).armed, std::nullopt);
  EXPECT_TRUE(lock_state(*engine_)->held_keys.empty());
  events().key("insert", true);
  EXPECT_EQ(make_snapshot(*engine_).armed, Mode::Drag);
}

TEST_F(EngineThreads, EventsAfterTheEngineIsGoneDoNothing) {
  start(ScriptedListener::Start::Ready);
  auto listener = listener_;
  shutdown_engine(*engine_);
  engine_.reset();
  listener->events->key("insert", true);
  listener->events->session_stop();
  listener->events->show();
  EXPECT_EQ(shows_, 0);
}

// A status callback that throws on the listener thread, while the worker holds the drag
// output: the listener ends with the engine not ready and the error shown, the hold ends
// and its output is released, and the process goes on.
TEST_F(EngineThreads, AThrowingStatusCallbackOnTheListenerEndsTheListenerNotTheProcess) {
  start(ScriptedListener::Start::Ready);
  ASSERT_TRUE(listener_->deliver(
      [this](const platform::ListenerEvents&) { throw_on_thread_ = std::this_thread::get_id(); }));
  ASSERT_TRUE(arm_macro(*engine_, Mode::Drag).ok());
  handle_key(*engine_, "f", true, false);  // the trigger, seen on this thread
  platform_->wait_until_blocked(1);        // the worker holds the output

  // The toggle key disarms; the status push of that change throws.
  listener_->deliver([](const platform::ListenerEvents& events) { events.key("insert", true); });
  listener_->wait_ended();
  for (int i = 0; i < 2000 && make_snapshot(*engine_).running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const StatusSnapshot state = make_snapshot(*engine_);
  EXPECT_FALSE(state.ready);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.armed, std::nullopt);
  EXPECT_EQ(state.error, LISTENER_STOPPED_UNEXPECTEDLY);
  std::vector<std::string> inputs;
  for (const auto& input : platform_->inputs()) {
    inputs.push_back(platform::fake::describe(input.input));
  }
  EXPECT_EQ(inputs, (std::vector<std::string>{"wheel -120", "button left down", "button left up"}));
  EXPECT_EQ(arm_macro(*engine_, Mode::Drag).error(), ENGINE_NOT_READY_FOR_ARMING);
  // Events that still come in do nothing.
  listener_->events->key("insert", true);
  EXPECT_EQ(make_snapshot(*engine_).armed, std::nullopt);
}

// The listener's own loop fails, before its reply or after it: the engine is not ready and
// says why, the start-up does not wait out its deadline, and the shutdown still returns.
TEST_F(EngineThreads, AListenerLoopThatFailsLeavesTheEngineNotReady) {
  for (const bool before_reply : {true, false}) {
    SCOPED_TRACE(before_reply ? "before the reply" : "after the reply");
    const auto begun = std::chrono::steady_clock::now();
    start(before_reply ? ScriptedListener::Start::Throw : ScriptedListener::Start::Ready);
    if (!before_reply) {
      EXPECT_FALSE(listener_->deliver([](const platform::ListenerEvents&) {
        throw std::runtime_error("a failure in the listener's own code");
      }));
    }
    listener_->wait_ended();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, HOOKS_READY_DEADLINE);
    // The shutdown joins the listener thread, so its failure has been recorded by then.
    shutdown_engine(*engine_);
    const StatusSnapshot state = make_snapshot(*engine_);
    EXPECT_FALSE(state.ready);
    EXPECT_EQ(state.error, LISTENER_STOPPED_UNEXPECTEDLY);
    replace_config(*engine_, default_config());
    EXPECT_EQ(make_snapshot(*engine_).error, LISTENER_STOPPED_UNEXPECTEDLY);
    engine_.reset();
  }
}

}  // namespace
}  // namespace vorla
