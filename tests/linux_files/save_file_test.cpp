// How the program's files are written on Linux, seen from the system calls: which files are
// opened, with what, and what a link that someone else puts in the way does.
//
// This program defines open() itself, in front of the C library's: every open of the process
// goes through it, and while a test watches a folder it writes down each open there and may
// act at the moment a new file has been made, as another user sharing the folder could.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/config_json.hpp"
#include "platform/files.hpp"
#include "support/scratch_folder.hpp"

namespace vorla::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

struct Open {
  std::string path;
  int flags;
};

// What the test has the next opens in a folder do. Only the test's own thread opens files
// there, so no lock is needed.
struct Watch {
  std::string folder;         // empty: nothing is watched
  std::vector<Open> opens;    // every open of a path in the folder
  mode_t made_mode = 0;       // the mode of the last file made there with O_EXCL
  std::string plant_link_to;  // when set: a new file is replaced by a link to this
} watch;

int watched_open(const char* name, int flags, mode_t mode) {
  using RealOpen = int (*)(const char*, int, ...);
  static const auto real = reinterpret_cast<RealOpen>(::dlsym(RTLD_NEXT, "open"));
  const int fd = real(name, flags, mode);
  if (watch.folder.empty() || std::string(name).rfind(watch.folder, 0) != 0) return fd;
  watch.opens.push_back({name, flags});
  if (fd >= 0 && (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) watch.made_mode = info.st_mode & 07777;
    // Another user of a folder that everyone may write (and that has no sticky bit) may
    // remove the new file and leave a link at its name.
    if (!watch.plant_link_to.empty()) {
      ::unlink(name);
      ::symlink(watch.plant_link_to.c_str(), name);
    }
  }
  return fd;
}

}  // namespace
}  // namespace vorla::platform

extern "C" int open(const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return vorla::platform::watched_open(name, flags, mode);
}

// The same function under the name that code built for large files calls.
extern "C" int open64(const char* name, int flags, ...) __attribute__((alias("open")));

namespace vorla::platform {
namespace {

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

mode_t umask_now() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A folder saved into, with the file the export replaces, and a file of the saver's own in
// a folder of its own that nobody else may enter (the file a planted link points at).
class SaveFileOpens : public ::testing::Test {
 protected:
  SaveFileOpens() {
    fs::create_directories(folder_);
    fs::create_directories(own_);
    fs::permissions(own_, fs::perms(0700));
    write_bytes(victim_, VICTIM_BYTES);
  }
  ~SaveFileOpens() override { watch = {}; }

  // The opens of one path.
  static std::size_t opens_of(const std::vector<Open>& opens, const std::string& path) {
    return static_cast<std::size_t>(std::count_if(
        opens.begin(), opens.end(), [&](const Open& open) { return open.path == path; }));
  }

  static constexpr const char* NEW_BYTES = "{\"format\": \"vorla-macro\"}";
  static constexpr const char* VICTIM_BYTES = "the saver's own notes";
  ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path() / "shared";
  const fs::path file_ = folder_ / "backup.json";
  const fs::path own_ = scratch_.path() / "private";
  const fs::path victim_ = own_ / "notes.txt";
};

// The new file is made readable by the saver only, and then never opened again by its name:
// its bytes, its mode and its flush go through the descriptor that made it. So a link that
// someone puts at its name meanwhile is never written through, and the save, which then
// cannot have put its own file in place, says so.
TEST_F(SaveFileOpens, TheNewFileIsWrittenOnlyThroughTheDescriptorThatMadeIt) {
  struct Case {
    const char* what;
    bool replace;  // an older file is there (mode 0640), or the file is new
    bool plant;    // a link to the saver's own file is put at the new file's name
  };
  const Case cases[] = {
      {"an older file replaced", true, false},
      {"a new file", false, false},
      {"a link planted at the new file's name", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file_);
    if (c.replace) {
      write_bytes(file_, "last week's backup");
      fs::permissions(file_, fs::perms(0640));
    }
    watch = {};
    watch.folder = folder_.string() + "/";
    if (c.plant) watch.plant_link_to = victim_.string();

    const Status saved = save_file(file_, NEW_BYTES);
    const std::vector<Open> opens = watch.opens;
    const mode_t made_mode = watch.made_mode;
    watch = {};

    ASSERT_FALSE(opens.empty()) << "no file was made in the folder";
    const std::string made = opens.front().path;
    EXPECT_NE(made, file_.string()) << "the file itself was opened";
    EXPECT_NE(opens.front().flags & O_EXCL, 0) << "the new file was not made new";
    EXPECT_EQ(opens_of(opens, made), 1u) << "the new file was opened again by its name";
    EXPECT_EQ(opens.size(), 1u) << "something else was opened in the folder";
    EXPECT_EQ(made_mode & 077, 0u) << "others could read the new file before its mode was set";
    EXPECT_EQ(read_bytes(victim_), VICTIM_BYTES) << "written through the planted link";
    if (c.plant) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), REPLACED_BEFORE_MOVE);
      continue;
    }
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_bytes(file_), NEW_BYTES);
    EXPECT_EQ(mode_of(file_), c.replace ? 0640u : (0666u & ~umask_now()));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  }
}

// The program's own files keep their fixed temporary name ("macro-config.json.tmp" for the
// settings); a link at that name is not written through either: the write fails with the
// system's reason, and the settings, the link and the file it names stay as they were.
TEST_F(SaveFileOpens, ALinkAtASettingsFilesTemporaryNameIsNotWrittenThrough) {
  const fs::path settings = folder_ / "macro-config.json";
  write_bytes(settings, "{}");
  const fs::path temporary = temporary_path_for(settings);
  fs::create_symlink(victim_, temporary);

  const Status written = write_json_file(settings, default_config());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), system_error_text(ELOOP));
  EXPECT_EQ(read_bytes(settings), "{}");
  EXPECT_EQ(read_bytes(victim_), VICTIM_BYTES);
  EXPECT_EQ(fs::read_symlink(temporary), victim_);
}

// A file that the saver may write through its group, though its owner's bits are read-only
// (0464), is replaced as the old write in place did: the mode is given to the new file on
// the descriptor it was made with, not before it is opened again. Run by another user than
// the file's owner, in a child process that drops the superuser's rights.
TEST_F(SaveFileOpens, AFileWritableOnlyThroughItsGroupIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser, to save as another user";
  const uid_t user = 65534;  // nobody
  const gid_t group = 65534;
  ASSERT_EQ(::chown(folder_.c_str(), user, group), 0);
  write_bytes(file_, "last week's backup");
  ASSERT_EQ(::chown(file_.c_str(), 0, group), 0);
  fs::permissions(file_, fs::perms(0464));

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) _exit(2);
    const Status saved = save_file(file_, NEW_BYTES);
    const std::string why = saved ? std::string() : saved.error();
    (void)!::write(report[1], why.data(), why.size());
    _exit(saved ? 0 : 1);
  }
  ::close(report[1]);
  std::string why;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) why.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << why;
  EXPECT_EQ(read_bytes(file_), NEW_BYTES);
  EXPECT_EQ(mode_of(file_), 0464u);
}

}  // namespace
}  // namespace vorla::platform
