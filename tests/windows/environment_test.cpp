#include "platform/environment.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

namespace vorla::platform {
namespace {

TEST(Environment, SetEmptyAndUnsetVariables) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"VORLA_ENV_PROBE", L"C:\\Daten\\Vorl\u00e4"));
  EXPECT_EQ(environment_path("VORLA_ENV_PROBE"), std::filesystem::path(L"C:\\Daten\\Vorl\u00e4"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"VORLA_ENV_PROBE", L""));
  EXPECT_EQ(environment_path("VORLA_ENV_PROBE"), std::filesystem::path());
  ASSERT_TRUE(SetEnvironmentVariableW(L"VORLA_ENV_PROBE", nullptr));
  EXPECT_EQ(environment_path("VORLA_ENV_PROBE"), std::nullopt);
}

TEST(Environment, RoamingApplicationDataFolder) {
  auto folder = app_data_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

}  // namespace
}  // namespace vorla::platform
