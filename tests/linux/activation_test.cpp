// The second start's activation as the first instance reads it: which texts are taken, the
// X server time inside them, and which are a launcher's startup id.

#include "platform/linux/activation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/environment_override.hpp"

namespace vorla::platform {
namespace {

using vorla::testing::EnvironmentOverride;

TEST(Activation, TimeAndKindAreReadFromTheText) {
  struct Case {
    std::string text;
    bool valid;
    std::uint32_t time;
    bool launcher;
  };
  const Case cases[] = {
      {"_TIME12345", true, 12345, false},                      // made to carry a time
      {"launcher-4-host-app-0_TIME98765", true, 98765, true},  // a launcher's id
      {"launcher-id-without-time", true, 0, true},
      {"_TIME4294967295", true, 4294967295u, false},
      {"_TIME4294967296", true, 0, false},  // beyond a 32-bit server time
      {"_TIME", true, 0, false},
      {"", false, 0, false},
      {"bad\nline", false, 0, true},
      {std::string(201, 'a'), false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(valid_activation(c.text), c.valid);
    EXPECT_EQ(activation_time(c.text), c.time);
    EXPECT_EQ(is_launcher_id(c.text), c.launcher);
  }
}

TEST(Activation, TheLatestKeptActivationIsTakenOnce) {
  keep_show_activation("_TIME1");
  keep_show_activation("_TIME2");
  EXPECT_EQ(kept_show_activation(), "_TIME2");
  EXPECT_EQ(take_show_activation(), "_TIME2");
  EXPECT_EQ(take_show_activation(), "");
}

TEST(Activation, AStartWithoutALauncherIdCarriesTheServersTime) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
  {
    EnvironmentOverride none("DESKTOP_STARTUP_ID", std::nullopt);
    const std::string own = start_activation();
    EXPECT_EQ(own.rfind("_TIME", 0), 0u) << own;
    EXPECT_GT(activation_time(own), 0u);
  }
  EnvironmentOverride launcher("DESKTOP_STARTUP_ID", "launcher-1-host-app-0_TIME77");
  EXPECT_EQ(start_activation(), "launcher-1-host-app-0_TIME77");
}

}  // namespace
}  // namespace vorla::platform
