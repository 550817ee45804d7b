#include "platform/linux/downloads.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "support/file_size_limit.hpp"
#include "support/scratch_folder.hpp"

namespace vorla::platform {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

// A finished download in a private folder of its own, and the folder the user saves into.
class SaveDownload : public ::testing::Test {
 protected:
  SaveDownload() { write_bytes(from_, NEW_BYTES); }

  // The names in the folder saved into, sorted: a temporary file left behind shows here.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  // One way of naming the file saved over, for the tables of cases.
  struct Chosen {
    const char* what;
    fs::path chosen;
  };
  std::vector<Chosen> ways_of_naming_the_file() const {
    return {{"the file itself", file_},
            {"an absolute link", folder_ / "absolute.json"},
            {"a chain of relative links", folder_ / "outer.json"}};
  }

  // A fresh folder saved into: the file with `bytes`, an absolute link to it, and a chain of
  // two relative links.
  void lay_out_folder(std::string_view bytes) {
    fs::remove_all(folder_);
    write_bytes(file_, bytes);
    fs::create_symlink(file_, folder_ / "absolute.json");
    fs::create_symlink("backup.json", folder_ / "inner.json");
    fs::create_symlink("../saved/inner.json", folder_ / "outer.json");
  }

  void expect_links_kept() const {
    EXPECT_EQ(fs::read_symlink(folder_ / "absolute.json"), file_);
    EXPECT_EQ(fs::read_symlink(folder_ / "inner.json"), "backup.json");
    EXPECT_EQ(fs::read_symlink(folder_ / "outer.json"), "../saved/inner.json");
  }

  static constexpr const char* NEW_BYTES = "{\"format\": \"vorla-macro\"}";
  ScratchFolder scratch_;
  const fs::path from_ = scratch_.path() / "private" / "backup.json";
  const fs::path folder_ = scratch_.path() / "saved";
  const fs::path file_ = folder_ / "backup.json";
};

// The chosen file, named directly or through links (absolute, or a relative chain): the
// file that is finally named gets the new bytes, keeps its mode, and every link stays.
TEST_F(SaveDownload, ReplacesTheFileFinallyNamedAndKeepsItsLinksAndMode) {
  for (const Chosen& c : ways_of_naming_the_file()) {
    SCOPED_TRACE(c.what);
    lay_out_folder("an older, longer backup of the settings");
    fs::permissions(file_, fs::perms(0640));
    const std::vector<std::string> before = names();

    const Status saved = save_download(from_, c.chosen);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_bytes(file_), NEW_BYTES);
    EXPECT_EQ(mode_of(file_), 0640u);
    expect_links_kept();
    EXPECT_EQ(names(), before);
  }
}

// A new file, directly or where a link points to no file yet, is made with the bytes.
TEST_F(SaveDownload, MakesANewFileAlsoWhereALinkPointsToNone) {
  fs::create_directories(folder_);
  fs::create_symlink("later.json", folder_ / "pending.json");
  ASSERT_TRUE(save_download(from_, file_));
  ASSERT_TRUE(save_download(from_, folder_ / "pending.json"));
  EXPECT_EQ(read_bytes(file_), NEW_BYTES);
  EXPECT_EQ(read_bytes(folder_ / "later.json"), NEW_BYTES);
  EXPECT_TRUE(fs::is_symlink(folder_ / "pending.json"));
  EXPECT_EQ(names(), (std::vector<std::string>{"backup.json", "later.json", "pending.json"}));
}

// The disk fills while the new file is written (here the file-size limit stops it half-way):
// the old file stays byte for byte, the links stay links, and nothing is left beside them.
TEST_F(SaveDownload, AWriteThatFailsHalfWayKeepsTheOldFile) {
  const std::string old_bytes = "the backup from last week";
  write_bytes(from_, std::string(64 * 1024, 'n'));
  for (const Chosen& c : ways_of_naming_the_file()) {
    SCOPED_TRACE(c.what);
    lay_out_folder(old_bytes);
    const std::vector<std::string> before = names();
    Status saved;
    {
      FileSizeLimit limit(4096);
      saved = save_download(from_, c.chosen);
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), system_error_text(EFBIG));
    EXPECT_EQ(read_bytes(file_), old_bytes);
    expect_links_kept();
    EXPECT_EQ(names(), before);
  }
}

// A destination that cannot be written is told by the system's own reason, and nothing is
// left in its folder.
TEST_F(SaveDownload, AFailedDestinationGivesTheSystemsReason) {
  write_bytes(folder_ / "plain-file", "x");
  fs::create_directories(folder_ / "a-folder");
  fs::create_symlink("a-folder", folder_ / "folder-link");
  fs::create_symlink("loop-b", folder_ / "loop-a");
  fs::create_symlink("loop-a", folder_ / "loop-b");
  struct Case {
    const char* what;
    fs::path to;
    int code;
  };
  std::vector<Case> cases = {
      {"a system folder that holds no files", "/proc/vorla-backup.json", ENOENT},
      {"a folder that does not exist", folder_ / "missing" / "backup.json", ENOENT},
      {"a folder in place of a file", folder_ / "a-folder", EISDIR},
      {"a link to a folder", folder_ / "folder-link", EISDIR},
      {"a file in place of a folder", folder_ / "plain-file" / "backup.json", ENOTDIR},
      {"a loop of links", folder_ / "loop-a", ELOOP},
  };
  // A file the user may not write is not replaced either (the superuser may write any).
  if (::geteuid() != 0) {
    write_bytes(folder_ / "read-only.json", "kept");
    fs::permissions(folder_ / "read-only.json", fs::perms(0444));
    cases.push_back({"a read-only file", folder_ / "read-only.json", EACCES});
  }
  const std::vector<std::string> before = names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Status saved = save_download(from_, c.to);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), system_error_text(c.code));
  }
  EXPECT_EQ(names(), before);
  if (::geteuid() != 0) {
    EXPECT_EQ(read_bytes(folder_ / "read-only.json"), "kept");
  }
}

// A pipe, a socket or a device in the chosen place, directly or through a link, is refused
// at once with its reason: never opened (a pipe would hold the window until something reads
// it, a device would take the bytes) and never replaced, so each stays what it was.
TEST_F(SaveDownload, APipeSocketOrDeviceIsRefusedAtOnceAndStaysWhatItWas) {
  fs::create_directories(folder_);
  const fs::path pipe = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, folder_ / "pipe-link");
  const fs::path socket_path = folder_ / "socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("/dev/full", folder_ / "device-link");
  struct Case {
    const char* what;
    fs::path to;
    fs::path stays;
    bool (*still)(fs::file_status);
  };
  const auto is_pipe = [](fs::file_status s) { return fs::is_fifo(s); };
  const auto is_socket = [](fs::file_status s) { return fs::is_socket(s); };
  const auto is_device = [](fs::file_status s) { return fs::is_character_file(s); };
  const Case cases[] = {
      {"a named pipe", pipe, pipe, is_pipe},
      {"a link to a named pipe", folder_ / "pipe-link", pipe, is_pipe},
      {"a socket", socket_path, socket_path, is_socket},
      {"the full device", "/dev/full", "/dev/full", is_device},
      {"a link to the full device", folder_ / "device-link", "/dev/full", is_device},
  };
  const std::vector<std::string> before = names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<Status> done;
    std::future<Status> result = done.get_future();
    std::thread saving([&] { done.set_value(save_download(from_, c.to)); });
    // A generous deadline that only catches a save waiting on the pipe; then a reader
    // releases it, so that the test ends.
    const bool ended = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the save waited on " << c.to;
    if (!ended) {
      const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      result.wait();
      ::close(reader);
    }
    saving.join();
    const Status saved = result.get();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), NOT_A_REGULAR_FILE);
    EXPECT_TRUE(c.still(fs::symlink_status(c.stays)));
  }
  ::close(listener);
  EXPECT_EQ(names(), before);
  EXPECT_TRUE(fs::is_symlink(folder_ / "pipe-link"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "device-link"));
}

}  // namespace
}  // namespace vorla::platform
