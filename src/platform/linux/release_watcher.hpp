#pragma once
// The X server keeps keys and buttons that a client pressed through XTest held after that
// client is gone, however it ended. Two safeguards make sure nothing this program pressed
// stays down: the release at start of whatever the XTest devices hold
// (xtest::release_held), and a watcher process for the ends no signal handler sees.

namespace vorla::platform {

// Starts a small process of our own that waits for this one to end, whichever way, and then
// releases what the X server's XTest devices hold. Call it before any thread exists (it
// forks without executing a new program). False when it could not be started.
bool start_release_watcher();

}  // namespace vorla::platform
