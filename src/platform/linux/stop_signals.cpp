#include "platform/linux/stop_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vorla::platform {
namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The read and write ends of the pipe the handler writes to. The write end is only ever
// written by the handler; the read end is watched (and drained) by the main loop.
int g_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already tells that a signal came; nothing more to do then.
  (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool catch_stop_signals() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  struct sigaction action{};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool all = true;
  for (const int number : STOP_SIGNALS) all = ::sigaction(number, &action, nullptr) == 0 && all;
  return all;
}

int stop_signal_fd() { return g_pipe[0]; }

}  // namespace vorla::platform
