#include "engine/output.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.hpp"

namespace vorla {
namespace {

using platform::MouseButton;
using platform::SyntheticInput;
using platform::fake::FakePlatform;
using Kind = SyntheticInput::Kind;

TEST(SendOutput, BuildsOneRecordPerPressOrRelease) {
  struct Case {
    const char* name;
    bool down;
    Kind kind;
    std::uint16_t scan;
    bool extended;
    MouseButton button;
  };
  const Case cases[] = {
      {"numpad8", true, Kind::Key, 0x48, false, MouseButton::Left},
      {"arrowup", true, Kind::Key, 0x48, true, MouseButton::Left},
      {"ralt", false, Kind::Key, 0x38, true, MouseButton::Left},
      {"f", true, Kind::Key, 0x21, false, MouseButton::Left},
      {"left", true, Kind::Button, 0, false, MouseButton::Left},
      {"right", false, Kind::Button, 0, false, MouseButton::Right},
      {"middle", true, Kind::Button, 0, false, MouseButton::Middle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    ASSERT_TRUE(send_output(platform, false, c.name, c.down).ok());
    auto inputs = platform.inputs();
    ASSERT_EQ(inputs.size(), 1u);
    const SyntheticInput& input = inputs[0].input;
    EXPECT_EQ(input.kind, c.kind);
    EXPECT_EQ(input.down, c.down);
    if (c.kind == Kind::Key) {
      EXPECT_EQ(input.scan_code, c.scan);
      EXPECT_EQ(input.extended, c.extended);
    } else {
      EXPECT_EQ(input.button, c.button);
    }
  }
}

TEST(SendOutput, UnsupportedNamesAndDrySinks) {
  for (const char* name : {"Left", " left", "LEFT", "mouse4", "", "pause"}) {
    SCOPED_TRACE(name);
    FakePlatform platform;
    Status sent = send_output(platform, false, name, true);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Unsupported output key.");
    EXPECT_TRUE(OutputSink(platform, true).send_output(name, true).ok());
    EXPECT_TRUE(platform.inputs().empty());
  }
}

TEST(SendOutput, PassesTheSystemRefusalOn) {
  FakePlatform platform;
  platform.refuse_input(0);
  Status sent = send_output(platform, false, "left", true);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(),
            "Windows rejected an input. Run the app with the same permissions as your game.");
  Status notch = send_one_input(platform, wheel_notch(false));
  EXPECT_TRUE(notch.ok());
  EXPECT_EQ(platform.inputs().back().input.wheel_delta, -120);
}

}  // namespace
}  // namespace vorla
