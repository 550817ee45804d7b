#pragma once
// The one rule for every X connection of this process: it is opened, given its extensions
// and closed while holding connection_lock().
//
// libXext keeps a process-wide list of the connections that use any extension (for the
// Generic Event extension, which every extension registers with on first use). It creates
// that list at the first registration and destroys it when the last connection on it closes,
// without a lock of its own (XInitThreads does not cover it). Two connections closed at the
// same moment on two threads can therefore both destroy it (a double free), or one reads it
// after the other freed it; one opened while another closes can use it after it was freed.
// Requests, events and replies on a connection set up this way need no lock. The toolkit's
// own display, opened on the main thread before any thread of ours starts and kept open for
// the process's life, keeps that list alive and so needs no lock either.

#include <mutex>

namespace vorla::platform::x11 {

std::mutex& connection_lock();

}  // namespace vorla::platform::x11
