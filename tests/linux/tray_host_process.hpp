#pragma once
// The stand-in tray host of the end-to-end tests (tests/e2e/tray_host.cpp) as a child process
// for the life of the object, so that a program started hidden finds a tray to sit in.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vorla::testing {

class TrayHostProcess {
 public:
  // `options`: the stand-in's own (see tray_host.cpp).
  explicit TrayHostProcess(std::vector<std::string> options = {}) {
#ifdef VORLA_TRAY_HOST
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv{const_cast<char*>(VORLA_TRAY_HOST)};
      for (std::string& option : options) argv.push_back(option.data());
      argv.push_back(nullptr);
      ::execv(VORLA_TRAY_HOST, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    output_ = fds[0];
    // It says "ready" once it owns the watcher's name; later lines tell of registrations
    // and stay in the pipe until `lines` reads them (it stays open, so writing them never
    // fails).
    std::string line;
    char ch = 0;
    while (pid_ > 0 && ::read(output_, &ch, 1) == 1 && ch != '\n') line += ch;
    ready_ = line == "ready";
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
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

  // Every whole line it has written since "ready", without waiting for more: "asked " and
  // an item's bus name when a registration arrives, the name alone when it was taken.
  const std::vector<std::string>& lines() {
    char chunk[256];
    ssize_t got = 0;
    while (output_ >= 0 && (got = ::read(output_, chunk, sizeof chunk)) > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        if (chunk[i] != '\n') {
          partial_ += chunk[i];
        } else {
          lines_.push_back(partial_);
          partial_.clear();
        }
      }
    }
    return lines_;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool ready_ = false;
  std::string partial_;
  std::vector<std::string> lines_;
};

}  // namespace vorla::testing
