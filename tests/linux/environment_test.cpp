#include "platform/environment.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/environment_override.hpp"

namespace vorla::platform {
namespace {

using vorla::testing::EnvironmentOverride;

TEST(Environment, ConfigFolderFollowsXdgRules) {
  EnvironmentOverride home("HOME", "/tmp/probe-home");
  EnvironmentOverride config("XDG_CONFIG_HOME", "/tmp/probe-config");
  EXPECT_EQ(*app_data_folder(), std::filesystem::path("/tmp/probe-config"));
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(*app_data_folder(), std::filesystem::path("/tmp/probe-home/.config"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(*app_data_folder(), std::filesystem::path("/tmp/probe-home/.config"));

  EnvironmentOverride probe("VORLA_ENV_PROBE", "");
  EXPECT_EQ(environment_path("VORLA_ENV_PROBE"), std::filesystem::path());
  ::unsetenv("VORLA_ENV_PROBE");
  EXPECT_EQ(environment_path("VORLA_ENV_PROBE"), std::nullopt);
}

}  // namespace
}  // namespace vorla::platform
