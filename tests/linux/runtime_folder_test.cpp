// Where the single-instance lock and the show socket live when the session has no runtime
// folder: in the user's own cache folder, never in a shared one such as /tmp, where another
// user could create the folder first and keep the program from starting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_listener.hpp"
#include "platform/linux/show_socket.hpp"
#include "platform/shell_host.hpp"
#include "support/environment_override.hpp"
#include "support/scratch_folder.hpp"

namespace vorla::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string PROGRAM = VORLA_BINARY_DIR "/vorla-macro";
const std::string INSTANCE_NAME = "VorlaMacro.Native.2";

using vorla::testing::EnvironmentOverride;

// The shared folder name that another local user could take: made here as that user would
// leave it (another owner, open to all; for a test run without root, a file in its place).
// Removed again only when this test made it.
class SharedFolderTakenByAnotherUser {
 public:
  SharedFolderTakenByAnotherUser() : path_("/tmp/vorla-macro-" + std::to_string(::getuid())) {
    if (::getuid() == 0) {
      made_ = ::mkdir(path_.c_str(), 0777) == 0;
      if (made_) {
        (void)::chown(path_.c_str(), 65534, 65534);
        (void)::chmod(path_.c_str(), 0777);
      }
    } else {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      made_ = fd >= 0;
      if (made_) ::close(fd);
    }
  }
  ~SharedFolderTakenByAnotherUser() {
    if (!made_) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  SharedFolderTakenByAnotherUser(const SharedFolderTakenByAnotherUser&) = delete;
  SharedFolderTakenByAnotherUser& operator=(const SharedFolderTakenByAnotherUser&) = delete;

 private:
  std::string path_;
  bool made_ = false;
};

struct NoRuntimeFolder {
  testing::ScratchFolder scratch;
  EnvironmentOverride runtime{"XDG_RUNTIME_DIR", std::nullopt};
  SharedFolderTakenByAnotherUser taken;
};

TEST(RuntimeFolder, WithoutARuntimeFolderTheUsersCacheFolderIsUsed) {
  NoRuntimeFolder setting;
  const fs::path home = setting.scratch.path() / "home";
  const fs::path cache = setting.scratch.path() / "cache";
  EnvironmentOverride home_env("HOME", home.string());
  struct Case {
    std::optional<std::string> cache_env;
    fs::path folder;
  };
  const Case cases[] = {
      {cache.string(), cache / "vorla-macro"},
      {std::nullopt, home / ".cache" / "vorla-macro"},
      {std::string("relative/cache"), home / ".cache" / "vorla-macro"},
      {std::string(), home / ".cache" / "vorla-macro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cache_env.value_or("(unset)"));
    EnvironmentOverride cache_env("XDG_CACHE_HOME", c.cache_env);
    // Missing folders, the cache folder itself included, are made on the way.
    const auto path = show_socket_path("probe", true);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(fs::path(*path), c.folder / "probe.sock");
    struct stat info {};
    ASSERT_EQ(::lstat(c.folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(show_socket_path("probe", false), path);
  }
}

TEST(RuntimeFolder, TheCacheFolderMustBeTheUsersOwnPrivateFolder) {
  NoRuntimeFolder setting;
  const fs::path cache = setting.scratch.path() / "cache";
  EnvironmentOverride cache_env("XDG_CACHE_HOME", cache.string());
  const fs::path folder = cache / "vorla-macro";
  fs::create_directories(cache);

  // Open to others: a start makes it private again; a plain look-up refuses it.
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(show_socket_path("probe", false).has_value());
  EXPECT_TRUE(show_socket_path("probe", true).has_value());
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A link to a folder elsewhere, or a file in its place: refused.
  fs::remove(folder);
  fs::create_directories(setting.scratch.path() / "elsewhere");
  fs::create_directory_symlink(setting.scratch.path() / "elsewhere", folder);
  EXPECT_FALSE(show_socket_path("probe", true).has_value());
  fs::remove(folder);
  testing::write_bytes(folder, "x");
  EXPECT_FALSE(show_socket_path("probe", true).has_value());
  fs::remove(folder);

  // Another user's folder (only root can make one here).
  if (::getuid() == 0) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(show_socket_path("probe", true).has_value());
  }
}

TEST(RuntimeFolder, TheClaimAndTheShowRequestWorkWithoutARuntimeFolder) {
  NoRuntimeFolder setting;
  EnvironmentOverride cache_env("XDG_CACHE_HOME", (setting.scratch.path() / "cache").string());
  const std::string name = "runtime-folder-test-" + std::to_string(::getpid());

  auto first = claim_single_instance(name);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, InstanceClaim::First);
  ShowServer server;
  ASSERT_TRUE(server.open_registered());

  // A second claim (its own open of the lock file) finds it taken and asks for the window.
  auto second = claim_single_instance(name);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, InstanceClaim::AlreadyRunning);
  // Its connection is taken, then its line read, each when the poll says so.
  int requests = 0;
  for (int round = 0; round < 10 && requests == 0; ++round) {
    std::vector<pollfd> fds;
    server.prepare_poll(fds, std::chrono::steady_clock::now());
    ASSERT_GE(::poll(fds.data(), fds.size(), 5000), 1);
    requests = server.take_requests(fds.data());
  }
  EXPECT_EQ(requests, 1);
  register_show_request("");
}

// The program itself, started twice with no runtime folder while the shared folder is taken.
class Started {
 public:
  explicit Started(const std::vector<std::string>& arguments) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(PROGRAM.c_str()));
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(PROGRAM.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Started() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool running() {
    poll_end();
    return !status_.has_value();
  }
  // The exit code once it ended within `limit`; -1 when it still runs, -2 for a signal.
  int wait_exit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!poll_end() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    if (!status_) return -1;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -2;
  }
  pid_t pid() const { return pid_; }

 private:
  bool poll_end() {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
};

TEST(RuntimeFolder, TheProgramStartsAndHandsOverWhileTheSharedFolderIsTaken) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
  NoRuntimeFolder setting;
  const fs::path cache = setting.scratch.path() / "cache";
  EnvironmentOverride cache_env("XDG_CACHE_HOME", cache.string());
  EnvironmentOverride data_env("VORLA_TEST_DATA_DIR", (setting.scratch.path() / "data").string());
  const fs::path socket = cache / "vorla-macro" / (INSTANCE_NAME + ".sock");

  Started first({"--start-minimized"});
  bool listening = false;
  for (int i = 0; i < 2000 && !listening && first.running(); ++i) {
    listening = fs::exists(socket);
    if (!listening) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(listening) << "exit code " << first.wait_exit(0ms);

  Started second({});
  EXPECT_EQ(second.wait_exit(20s), 0);
  EXPECT_TRUE(first.running());
  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait_exit(10s), 0);
}

}  // namespace
}  // namespace vorla::platform
