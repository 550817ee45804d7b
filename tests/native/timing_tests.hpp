#pragma once
// The stop event and the precise timer of the native backend, the same cases for every
// system: included by one test file of each backend's test program.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

#include "platform/platform.hpp"

namespace vorla::platform {
namespace {

using namespace std::chrono_literals;

// Due times in units of 100 ns.
constexpr std::int64_t ONE_UNIT = 1;
constexpr std::int64_t TEN_SECONDS = 100'000'000;

class NativeTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    auto stop = platform_->create_stop_event();
    ASSERT_TRUE(stop.ok()) << stop.error();
    stop_ = std::move(stop.value());
    auto timer = platform_->create_timer();
    ASSERT_TRUE(timer.ok()) << timer.error();
    timer_ = std::move(timer.value());
  }

  // Sets the stop event from another thread a little later, unless the thread is ended
  // first: a wait that should not end by the timer ends by this instead of hanging. It
  // sleeps in short steps rather than on a condition variable, so nothing but the clock
  // decides when it acts (a missed wake-up here would turn a failure into a hang).
  std::jthread stop_later(std::chrono::milliseconds delay) {
    return std::jthread([this, delay](std::stop_token token) {
      const auto due = std::chrono::steady_clock::now() + delay;
      while (!token.stop_requested()) {
        if (std::chrono::steady_clock::now() >= due) {
          stop_->set();
          return;
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }

  std::shared_ptr<Platform> platform_ = native_platform();
  std::unique_ptr<StopEvent> stop_;
  std::unique_ptr<PreciseTimer> timer_;
};

TEST_F(NativeTiming, TimerFiresWhenNoStopIsSet) {
  ASSERT_TRUE(timer_->arm(10'000));  // 1 ms
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Timer);
  // The expiry was consumed: the next wait needs a new due time.
  ASSERT_TRUE(timer_->arm(ONE_UNIT));
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Timer);
}

TEST_F(NativeTiming, StopWinsATieWithAFiredTimer) {
  ASSERT_TRUE(timer_->arm(ONE_UNIT));
  std::this_thread::sleep_for(5ms);  // the timer has fired
  stop_->set();
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Stop);
  // Manual reset: still set for the next wait, and the fired timer is still pending.
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Stop);
  stop_->reset();
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Timer);
}

TEST_F(NativeTiming, StopSetDuringAWaitEndsIt) {
  ASSERT_TRUE(timer_->arm(TEN_SECONDS));
  std::jthread stopper = stop_later(20ms);
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Stop);
  stopper.join();
}

TEST_F(NativeTiming, ArmingReplacesTheDueTime) {
  // A pending due time is replaced by a later one...
  ASSERT_TRUE(timer_->arm(5'000'000));  // 500 ms
  ASSERT_TRUE(timer_->arm(TEN_SECONDS));
  {
    std::jthread stopper = stop_later(800ms);
    EXPECT_EQ(timer_->wait(*stop_), TimerWait::Stop);
  }
  stop_->reset();

  // ...and by an earlier one.
  ASSERT_TRUE(timer_->arm(TEN_SECONDS));
  ASSERT_TRUE(timer_->arm(10'000));
  std::jthread late_stopper = stop_later(5s);
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Timer);
}

TEST_F(NativeTiming, CancelledTimerNeverFires) {
  ASSERT_TRUE(timer_->arm(1'000'000));  // 100 ms
  timer_->cancel();
  std::jthread stopper = stop_later(300ms);
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Stop);
  stopper.join();
}

TEST_F(NativeTiming, StopEventIsManualReset) {
  std::atomic<bool> was_set{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    was_set = true;
    stop_->set();
  });
  stop_->wait();  // blocks until set
  EXPECT_TRUE(was_set);
  setter.join();
  stop_->wait();  // stays set
  stop_->set();
  stop_->reset();  // one reset clears however many sets came before
  ASSERT_TRUE(timer_->arm(10'000));
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Timer);
  stop_->reset();  // resetting a clear event is harmless
  ASSERT_TRUE(timer_->arm(10'000));
  EXPECT_EQ(timer_->wait(*stop_), TimerWait::Timer);
}

TEST_F(NativeTiming, WaitOnAForeignStopEventFails) {
  struct OtherStop : StopEvent {
    void set() override {}
    void reset() override {}
    void wait() override {}
  } other;
  ASSERT_TRUE(timer_->arm(ONE_UNIT));
  EXPECT_EQ(timer_->wait(other), TimerWait::Failed);
}

TEST(NativeClock, ClockNeverGoesBack) {
  auto platform = native_platform();
  MonoTime last = platform->now();
  for (int i = 0; i < 1000; ++i) {
    const MonoTime now = platform->now();
    EXPECT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace vorla::platform
