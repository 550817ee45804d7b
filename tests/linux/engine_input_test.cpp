// The whole road on the X server: real key presses (Xvfb's own keyboard device) reach the
// listener, arm a macro and start it, and the synthetic output arrives at the server in
// order. Injected input, the program's own included, never starts or arms anything.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/engine.hpp"
#include "engine/engine_threads.hpp"
#include "linux/show_peer.hpp"
#include "linux/x_support.hpp"
#include "platform/input_listener.hpp"

namespace vorla {
namespace {

using namespace std::chrono_literals;
using xtest::Seen;

std::vector<std::string> texts(const std::vector<Seen>& seen) {
  std::vector<std::string> result;
  for (const Seen& s : seen) result.push_back(s.text());
  return result;
}

class EngineOnX : public ::testing::Test {
 protected:
  void start(Config config) {
    ASSERT_TRUE(driver_.ready()) << "needs Xvfb with its keyboard device";
    ASSERT_TRUE(observer_.ready());
    auto created = create_engine(
        std::move(config), [](StatusSnapshot) {}, [] {}, platform::native_platform());
    ASSERT_TRUE(created.ok()) << created.error();
    engine_ = std::move(created->engine);
    auto listener = platform::create_input_listener();
    ASSERT_TRUE(listener.ok()) << listener.error();
    ASSERT_TRUE(
        start_engine_threads(engine_, std::move(created->jobs), std::move(listener.value())).ok());
    ASSERT_TRUE(make_snapshot(*engine_).ready) << make_snapshot(*engine_).error;
  }
  void TearDown() override {
    if (engine_) shutdown_engine(*engine_);
  }

  // A real tap of a key that no macro uses; once the engine has seen it go down, every
  // event sent before it has been handled.
  void settle() {
    driver_.real_key("scrolllock", true);
    for (int i = 0; i < 2500 && !lock_state(*engine_)->held_keys.contains("scrolllock"); ++i) {
      std::this_thread::sleep_for(2ms);
    }
    driver_.real_key("scrolllock", false);
    for (int i = 0; i < 2500 && lock_state(*engine_)->held_keys.contains("scrolllock"); ++i) {
      std::this_thread::sleep_for(2ms);
    }
  }
  void tap(const char* name) {
    driver_.real_key(name, true);
    driver_.real_key(name, false);
    settle();
  }
  void wait_idle() {
    for (int i = 0; i < 2500 && make_snapshot(*engine_).running; ++i) {
      std::this_thread::sleep_for(2ms);
    }
  }

  xtest::XDriver driver_;
  xtest::OutputObserver observer_;
  std::shared_ptr<Engine> engine_;
};

Config double_edit_config() {
  Config config = default_config();
  config.selectedMode = Mode::Double;
  // The widest lateness limit: these tests are about which input goes out, and a loaded
  // machine must not turn a late step into a stopped run here.
  config.doubleEdit.maxLatenessMs = 100;
  return config;
}

TEST_F(EngineOnX, DoubleEditPlaysItsStepsAfterTheToggleAndTheTrigger) {
  start(double_edit_config());
  tap("insert");
  ASSERT_EQ(make_snapshot(*engine_).armed, Mode::Double);
  driver_.real_key("v", true);
  driver_.real_key("v", false);
  // Edit "f", select "left" (button 1), twice.
  const std::vector<std::string> expected = {
      "f down", "f up", "button 1 down", "button 1 up",
      "f down", "f up", "button 1 down", "button 1 up",
  };
  EXPECT_EQ(texts(observer_.wait_for(expected.size())), expected);
  wait_idle();
  const StatusSnapshot state = make_snapshot(*engine_);
  ASSERT_TRUE(state.lastRun.has_value());
  EXPECT_FALSE(state.lastRun->dry);
  EXPECT_EQ(state.lastRun->samples.size(), 8u);
  EXPECT_EQ(state.armed, Mode::Double);
  EXPECT_TRUE(driver_.held_keys().empty());
  EXPECT_EQ(driver_.held_buttons_mask(), 0u);
}

TEST_F(EngineOnX, DragTurnsTheWheelThenHoldsItsOutputUntilTheTriggerIsReleased) {
  start(default_config());
  tap("insert");
  ASSERT_EQ(make_snapshot(*engine_).armed, Mode::Drag);
  driver_.real_key("f", true);
  // One notch down (button 5), the delay, then "left" (button 1) held.
  const auto seen = observer_.wait_for(3);
  EXPECT_EQ(texts(seen),
            (std::vector<std::string>{"button 5 down", "button 5 up", "button 1 down"}));
  EXPECT_NE(driver_.held_buttons_mask() & Button1Mask, 0u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(observer_.seen().size(), 3u);  // still held while the trigger is down

  driver_.real_key("f", false);
  EXPECT_EQ(texts(observer_.wait_for(4)).back(), "button 1 up");
  wait_idle();
  EXPECT_EQ(driver_.held_buttons_mask(), 0u);
  EXPECT_EQ(make_snapshot(*engine_).armed, Mode::Drag);
}

TEST_F(EngineOnX, EscapeDuringADragHoldReleasesEverything) {
  start(default_config());
  tap("insert");
  driver_.real_key("f", true);
  ASSERT_EQ(observer_.wait_for(3).size(), 3u);
  driver_.real_key("escape", true);
  driver_.real_key("escape", false);
  EXPECT_EQ(texts(observer_.wait_for(4)).back(), "button 1 up");
  wait_idle();
  EXPECT_EQ(make_snapshot(*engine_).armed, std::nullopt);
  driver_.real_key("f", false);
  settle();
  EXPECT_TRUE(driver_.held_keys().empty());
  EXPECT_EQ(driver_.held_buttons_mask(), 0u);
  EXPECT_EQ(observer_.seen().size(), 4u);
}

// A second start that sends its show request a byte at a time, each soon after the last,
// while the drag holds its output: the listener still sees the trigger's release and Escape
// at once (5 s here; the peer would keep a reader of its line busy for half a minute).
TEST_F(EngineOnX, ASlowShowRequestNeverHoldsUpTheEndOfADrag) {
  const std::string name = "engine-input-test-" + std::to_string(::getpid());
  for (const std::string end_key : {"f", "escape"}) {
    SCOPED_TRACE(end_key);
    platform::register_show_request(name);
    start(default_config());
    platform::register_show_request("");
    tap("insert");
    observer_.clear();
    driver_.real_key("f", true);
    ASSERT_EQ(observer_.wait_for(3).size(), 3u);

    testing::ShowPeer peer(name);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send("_TIME1"));
    ASSERT_TRUE(peer.read_by_listener());  // the listener has taken the connection
    peer.drip(100ms);
    driver_.real_key(end_key, true);
    driver_.real_key(end_key, false);
    const auto seen = observer_.wait_for(4, 5s);
    ASSERT_EQ(seen.size(), 4u) << "the drag's output stayed held";
    EXPECT_EQ(seen.back().text(), "button 1 up");
    if (end_key != "f") driver_.real_key("f", false);
    wait_idle();
    EXPECT_EQ(driver_.held_buttons_mask(), 0u);
    EXPECT_EQ(make_snapshot(*engine_).armed,
              end_key == "f" ? std::optional(Mode::Drag) : std::nullopt);
    shutdown_engine(*engine_);
    engine_.reset();
  }
}

// The double-edit macro here presses the toggle key itself: if the listener took the
// program's own output for the user's, the macro would disarm itself.
TEST_F(EngineOnX, InjectedInputNeverArmsOrStartsAMacro) {
  Config config = double_edit_config();
  config.doubleEdit.editKey = "insert";
  config.doubleEdit.confirmKey = "insert";
  start(config);

  // Another program's toggle key and trigger.
  driver_.injected_key("insert", true);
  driver_.injected_key("insert", false);
  settle();
  EXPECT_EQ(make_snapshot(*engine_).armed, std::nullopt);
  tap("insert");
  ASSERT_EQ(make_snapshot(*engine_).armed, Mode::Double);
  driver_.injected_key("v", true);
  driver_.injected_key("v", false);
  settle();
  EXPECT_FALSE(make_snapshot(*engine_).running);
  EXPECT_FALSE(make_snapshot(*engine_).lastRun.has_value());
  // The other program's four events reach the observer too, maybe later than the engine:
  // every one of them is in before the slate is cleared.
  EXPECT_EQ(texts(observer_.wait_for(4)),
            (std::vector<std::string>{"insert down", "insert up", "v down", "v up"}));
  observer_.clear();

  // The program's own output of the toggle key.
  driver_.real_key("v", true);
  driver_.real_key("v", false);
  const std::vector<std::string> expected = {
      "insert down", "insert up", "button 1 down", "button 1 up",
      "insert down", "insert up", "button 1 down", "button 1 up",
  };
  EXPECT_EQ(texts(observer_.wait_for(expected.size())), expected);
  wait_idle();
  settle();
  EXPECT_EQ(make_snapshot(*engine_).armed, Mode::Double);
  EXPECT_EQ(observer_.seen().size(), expected.size());
}

}  // namespace
}  // namespace vorla
