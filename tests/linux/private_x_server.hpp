#pragma once
// A virtual X server of the test program's own. Tests that inject input use it, so that
// synthetic input never reaches, nor is disturbed by, other tests that share the session's
// display.

#include <string>
#include <sys/types.h>

namespace vorla::testing {

// An Xvfb that never resets, running from construction until destruction or stop().
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  // The display name, ":N".
  const std::string& display() const { return display_; }
  // Kills the server at once, as a crash of the server would end it.
  void kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Starts Xvfb once per process and points DISPLAY at it; later calls only check. Call it
// before the first X connection of the process. False when the server could not be started.
bool use_private_x_server();

}  // namespace vorla::testing
