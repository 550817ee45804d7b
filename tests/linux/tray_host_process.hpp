#pragma once
// The stand-in tray host of the end-to-end tests (tests/e2e/tray_host.cpp) as a child process
// for the life of the object, so that a program started hidden finds a tray to sit in.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vorla::testing {

class TrayHostProcess {
 public:
  TrayHostProcess() {
#ifdef VORLA_TRAY_HOST
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(VORLA_TRAY_HOST, VORLA_TRAY_HOST, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    output_ = fds[0];
    // It says "ready" once it owns the watcher's name; later lines name registered items
    // and stay unread in the pipe, which stays open so that writing them never fails.
    std::string line;
    char ch = 0;
    while (pid_ > 0 && ::read(output_, &ch, 1) == 1 && ch != '\n') line += ch;
    ready_ = line == "ready";
#endif
  }
  ~TrayHostProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  TrayHostProcess(const TrayHostProcess&) = delete;
  TrayHostProcess& operator=(const TrayHostProcess&) = delete;

  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool ready_ = false;
};

}  // namespace vorla::testing
