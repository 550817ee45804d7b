#include "platform/linux/autostart.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/startup.hpp"
#include "support/environment_override.hpp"
#include "support/scratch_folder.hpp"

namespace vorla::platform {
namespace {

using vorla::testing::EnvironmentOverride;
using vorla::testing::read_bytes;
using vorla::testing::ScratchFolder;
using vorla::testing::write_bytes;

TEST(Autostart, ExecQuotesThePathByDesktopEntryRules) {
  EXPECT_EQ(autostart_exec_value("/opt/vorla/vorla-macro"), "\"/opt/vorla/vorla-macro\"");
  EXPECT_EQ(autostart_exec_value("/home/a b/Vorlä 100%/x"), "\"/home/a b/Vorlä 100%%/x\"");
  EXPECT_EQ(autostart_exec_value("/a\"b`c$d"), "\"/a\\\\\"b\\\\`c\\\\$d\"");
  EXPECT_EQ(autostart_exec_value("/a\\b"), "\"/a\\\\\\\\b\"");
}

TEST(Autostart, FolderFollowsXdgConfigHome) {
  {
    EnvironmentOverride config("XDG_CONFIG_HOME", "/tmp/xdg-here");
    EXPECT_EQ(autostart_folder(), std::filesystem::path("/tmp/xdg-here/autostart"));
  }
  EnvironmentOverride home("HOME", "/tmp/home-here");
  for (const char* value : {"", "relative/path"}) {
    EnvironmentOverride config("XDG_CONFIG_HOME", value);
    EXPECT_EQ(autostart_folder(), std::filesystem::path("/tmp/home-here/.config/autostart"));
  }
  EnvironmentOverride config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(autostart_folder(), std::filesystem::path("/tmp/home-here/.config/autostart"));
}

TEST(Autostart, CreateQueryDeleteInTemporaryConfigHome) {
  ScratchFolder folder;
  EnvironmentOverride config("XDG_CONFIG_HOME", folder.path().c_str());
  const auto entry = folder.path() / "autostart" / "com.vorla.test.desktop";
  auto registration = native_startup_registration("com.vorla.test");
  auto exe = executable_path();
  ASSERT_TRUE(exe) << exe.error();

  EXPECT_FALSE(registration->query());
  EXPECT_TRUE(registration->set(false));  // removing an absent entry is no failure

  ASSERT_TRUE(registration->set(true));
  EXPECT_TRUE(registration->query());
  const std::string text = read_bytes(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=" + autostart_exec_value(exe->string()) + "\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(entry.string() + ".tmp"));
  EXPECT_TRUE(registration->set(true));  // again: still one entry, still found

  // An entry for another program under our name does not count.
  write_bytes(entry, "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/other\"\n");
  EXPECT_FALSE(registration->query());

  ASSERT_TRUE(registration->set(false));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(registration->query());
}

TEST(Autostart, FailuresGiveTheSentenceOrTheSystemText) {
  ScratchFolder folder;
  // The autostart folder's place is taken by a file: the entry cannot be written.
  write_bytes(folder.path() / "autostart", "not a folder");
  auto blocked = make_autostart_entry(folder.path() / "autostart" / "x.desktop",
                                      std::filesystem::path("/opt/vorla"));
  EXPECT_EQ(blocked->set(true).error(), STARTUP_UPDATE_FAILED);
  EXPECT_FALSE(blocked->query());

  auto no_exe = make_autostart_entry(folder.path() / "x.desktop",
                                     Error{"No such file or directory (os error 2)"});
  EXPECT_EQ(no_exe->set(true).error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(no_exe->query());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "x.desktop"));
  // Removing needs no executable path.
  write_bytes(folder.path() / "x.desktop", "[Desktop Entry]\n");
  EXPECT_TRUE(no_exe->set(false));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "x.desktop"));
}

}  // namespace
}  // namespace vorla::platform
