#include "engine/wait.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "engine_fixture.hpp"

namespace vorla {
namespace {

using testing_support::EngineFixture;
using testing_support::ms;
using Limits = std::numeric_limits<std::int64_t>;

TEST(RelativeDueTime, HalfAMillisecondEarlyRoundedUpToWhole100ns) {
  struct Case {
    double remaining_ms;
    std::int64_t due;
  };
  const Case cases[] = {
      {0.81, -3101},
      {1.0, -5000},
      {1.00001, -5001},
      {10.25, -97500},
      {0.5, 0},
      {8000.0, -79'995'000},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), Limits::min()},
      {-std::numeric_limits<double>::infinity(), Limits::max()},
      {1e300, Limits::min()},
      {-1e300, Limits::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_due_time(c.remaining_ms), c.due) << c.remaining_ms;
  }
}

TEST(ElapsedMs, WholeSecondsPlusNanoseconds) {
  EXPECT_DOUBLE_EQ(elapsed_ms(ms(0), ms(1500.25)), 1500.25);
  EXPECT_DOUBLE_EQ(elapsed_ms(ms(1000), ms(1000)), 0.0);
}

class WaitUntil : public EngineFixture {
 public:
  void SetUp() override {
    guard.reset();
    EngineFixture::SetUp();
    auto timer = platform->create_timer();
    ASSERT_TRUE(timer.ok());
    start = platform->now();
    guard = std::make_unique<TimerGuard>(*engine, std::move(timer.value()), 0, false, start);
  }
  double elapsed() { return elapsed_ms(start, platform->now()); }

  platform::MonoTime start{};
  std::unique_ptr<TimerGuard> guard;
};

TEST_F(WaitUntil, ADeadlineReachedGivesTrueWithoutTheTimer) {
  platform->advance(ms(5));
  for (double deadline : {5.0, 4.0, -1.0}) {
    Result<bool> waited = wait_until(*guard, deadline);
    ASSERT_TRUE(waited.ok());
    EXPECT_TRUE(*waited);
  }
  EXPECT_TRUE(platform->armed_due_times().empty());
  EXPECT_DOUBLE_EQ(elapsed(), 5.0);
}

TEST_F(WaitUntil, APendingStopWinsEvenOverAPassedDeadline) {
  interrupt_run(*engine);
  for (double deadline : {-1.0, 0.0, 10.0}) {
    Result<bool> waited = wait_until(*guard, deadline);
    ASSERT_TRUE(waited.ok());
    EXPECT_FALSE(*waited);
  }
  EXPECT_EQ(platform->timer_waits(), 0);
}

TEST_F(WaitUntil, TimerForTheBulkThenASpinToTheDeadline) {
  struct Case {
    double remaining;
    std::vector<std::int64_t> armed;
  };
  const Case cases[] = {
      {0.8, {}},        // spin only
      {0.81, {3101}},   // the timer, then a spin for the rest
      {10.0, {95000}},  // fires 0.5 ms early
      {10.25, {97500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remaining);
    guard.reset();
    platform = std::make_shared<platform::fake::FakePlatform>();
    SetUp();
    const double deadline = elapsed() + c.remaining;
    Result<bool> waited = wait_until(*guard, deadline);
    ASSERT_TRUE(waited.ok());
    EXPECT_TRUE(*waited);
    EXPECT_EQ(platform->armed_due_times(), c.armed);
    EXPECT_GE(elapsed(), deadline);
    EXPECT_LT(elapsed(), deadline + 0.0011);  // one spin step at most
  }
}

TEST_F(WaitUntil, ALateTimerEndsTheWaitWhenItFires) {
  platform->push_timer_lateness(ms(2));  // fires 1.5 ms after the deadline
  Result<bool> waited = wait_until(*guard, 10.0);
  ASSERT_TRUE(waited.ok());
  EXPECT_TRUE(*waited);
  EXPECT_NEAR(elapsed(), 11.5, 1e-9);
}

TEST_F(WaitUntil, AnEarlyTimerIsArmedAgain) {
  platform->push_timer_lateness(ms(-4));  // fires with 4.5 ms still to go
  Result<bool> waited = wait_until(*guard, 10.0);
  ASSERT_TRUE(waited.ok());
  EXPECT_TRUE(*waited);
  EXPECT_EQ(platform->armed_due_times(), (std::vector<std::int64_t>{95000, 40000}));
}

TEST_F(WaitUntil, AStopDuringTheTimerWaitEndsItAtOnce) {
  platform->at_time(start + ms(3), [this] { interrupt_run(*engine); });
  Result<bool> waited = wait_until(*guard, 10.0);
  ASSERT_TRUE(waited.ok());
  EXPECT_FALSE(*waited);
  EXPECT_DOUBLE_EQ(elapsed(), 3.0);
}

TEST_F(WaitUntil, AStopDuringTheSpinEndsIt) {
  platform->at_time(start + ms(9.7), [this] { interrupt_run(*engine); });
  Result<bool> waited = wait_until(*guard, 10.0);
  ASSERT_TRUE(waited.ok());
  EXPECT_FALSE(*waited);
  EXPECT_LT(elapsed(), 9.71);
}

TEST_F(WaitUntil, TheTimerFiringWithTheFlagSetGivesFalse) {
  // The flag alone, without the event: the timer still fires, and the flag is seen then.
  platform->at_time(start + ms(3), [this] { engine->stop_flag.store(true); });
  Result<bool> waited = wait_until(*guard, 10.0);
  ASSERT_TRUE(waited.ok());
  EXPECT_FALSE(*waited);
  EXPECT_DOUBLE_EQ(elapsed(), 9.5);
}

TEST_F(WaitUntil, FailuresGiveTheirTexts) {
  platform->fail_arm(0);
  Result<bool> armed = wait_until(*guard, 10.0);
  ASSERT_FALSE(armed.ok());
  EXPECT_EQ(armed.error(), VORLA_SYSTEM_NAME " could not schedule the high-resolution timer.");

  platform->fail_wait(0);
  Result<bool> waited = wait_until(*guard, 10.0);
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error(), VORLA_SYSTEM_NAME " timer wait failed.");
}

TEST_F(WaitUntil, AStopFromAnotherThreadEndsABlockedWait) {
  platform->push_timer_lateness(platform::fake::NEVER);
  std::thread stopper([this] {
    platform->wait_until_blocked(1);
    request_stop(*engine);
  });
  Result<bool> waited = wait_until(*guard, 10.0);
  stopper.join();
  ASSERT_TRUE(waited.ok());
  EXPECT_FALSE(*waited);
}

}  // namespace
}  // namespace vorla
