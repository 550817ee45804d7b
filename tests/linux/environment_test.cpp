#include "platform/environment.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace vorla::platform {
namespace {

TEST(Environment, ConfigFolderFollowsXdgRules) {
  const char* old_config = ::getenv("XDG_CONFIG_HOME");
  const char* old_home = ::getenv("HOME");
  const std::string saved_config = old_config ? old_config : "";
  const std::string saved_home = old_home ? old_home : "";

  ::setenv("HOME", "/tmp/probe-home", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/probe-config", 1);
  EXPECT_EQ(*app_data_folder(), std::filesystem::path("/tmp/probe-config"));
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(*app_data_folder(), std::filesystem::path("/tmp/probe-home/.config"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(*app_data_folder(), std::filesystem::path("/tmp/probe-home/.config"));

  ::setenv("VORLA_ENV_PROBE", "", 1);
  EXPECT_EQ(environment_path("VORLA_ENV_PROBE"), std::filesystem::path());
  ::unsetenv("VORLA_ENV_PROBE");
  EXPECT_EQ(environment_path("VORLA_ENV_PROBE"), std::nullopt);

  if (old_config)
    ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  if (old_home)
    ::setenv("HOME", saved_home.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace vorla::platform
