#pragma once
// A virtual X server of the test program's own. Tests that inject input use it, so that
// synthetic input never reaches, nor is disturbed by, other tests that share the session's
// display.

namespace vorla::testing {

// Starts Xvfb once per process and points DISPLAY at it; later calls only check. Call it
// before the first X connection of the process. False when the server could not be started.
bool use_private_x_server();

}  // namespace vorla::testing
