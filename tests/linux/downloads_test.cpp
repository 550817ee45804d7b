#include "platform/linux/downloads.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.hpp"
#include "support/scratch_folder.hpp"

namespace vorla::platform {
namespace {

using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

TEST(SaveDownload, WritesTheChosenFileAndReplacesAnOldOne) {
  ScratchFolder scratch;
  const auto from = scratch.path() / "private" / "backup.json";
  write_bytes(from, "{\"format\": \"vorla-macro\"}");
  const auto to = scratch.path() / "backup.json";
  write_bytes(to, "an older, longer backup of the settings");
  ASSERT_TRUE(save_download(from, to));
  EXPECT_EQ(read_bytes(to), "{\"format\": \"vorla-macro\"}");
}

// A destination that cannot be written is told by the system's own reason.
TEST(SaveDownload, AFailedDestinationGivesTheSystemsReason) {
  ScratchFolder scratch;
  const auto from = scratch.path() / "backup.json";
  write_bytes(from, "{}");
  write_bytes(scratch.path() / "plain-file", "x");
  struct Case {
    const char* what;
    std::filesystem::path to;
    int code;
  };
  const Case cases[] = {
      {"a system folder that holds no files", "/proc/vorla-backup.json", ENOENT},
      {"a folder that does not exist", scratch.path() / "missing" / "backup.json", ENOENT},
      {"a folder in place of a file", scratch.path(), EISDIR},
      {"a file in place of a folder", scratch.path() / "plain-file" / "backup.json", ENOTDIR},
      {"a full disk", "/dev/full", ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Status saved = save_download(from, c.to);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), system_error_text(c.code));
  }
  // The device that refused the bytes is still there.
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace vorla::platform
