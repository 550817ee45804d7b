#pragma once
// The signals that ask the program to stop: SIGINT (Ctrl+C), SIGTERM, SIGHUP (the terminal
// closed) and SIGQUIT. Each takes the same path, the ordinary shutdown that releases
// everything the macros hold.

namespace vorla::platform {

// Installs the handlers. False when the system refused one of them.
bool catch_stop_signals();

// A descriptor that becomes readable once a stop signal arrived (to watch from a main
// loop); -1 before catch_stop_signals succeeded.
int stop_signal_fd();

}  // namespace vorla::platform
