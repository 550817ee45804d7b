#include "platform/linux/release_watcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/linux/x_output.hpp"

namespace vorla::platform {
namespace {

// The watcher's only open descriptor besides the standard three: the read end of a pipe
// whose write end only the program holds. The read ends when the program's last copy of
// the write end closes, which the system does at the program's end, also at SIGKILL or a
// crash.
constexpr int PROGRAM_ALIVE_FD = 3;

[[noreturn]] void watch(int alive_fd) {
  prctl(PR_SET_NAME, "vorla-release", 0, 0, 0);
  // Signals the terminal sends to its whole foreground group must not end the watcher before
  // the program: it would then have nobody to clean up after.
  for (const int number : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
    ::signal(number, SIG_IGN);
  }
  ::signal(SIGTERM, SIG_DFL);
  // Hold on to nothing of the program's: no files, no pipes it shares with others, no folder.
  if (alive_fd != PROGRAM_ALIVE_FD) {
    ::dup2(alive_fd, PROGRAM_ALIVE_FD);
    ::close(alive_fd);
  }
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd < 3; ++fd) {
    if (null_fd >= 0) ::dup2(null_fd, fd);
  }
  ::close_range(PROGRAM_ALIVE_FD + 1, ~0U, 0);
  (void)!::chdir("/");

  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(PROGRAM_ALIVE_FD, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  xtest::release_held();
  ::_exit(0);
}

}  // namespace

bool start_release_watcher() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    watch(fds[0]);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return false;
  }
  // The write end stays open, unused, until the process ends; close-on-exec keeps it out of
  // any program started from here, whose life would otherwise hold the watcher back.
  return true;
}

}  // namespace vorla::platform
