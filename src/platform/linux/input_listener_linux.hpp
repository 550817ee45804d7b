#pragma once
// What the Linux input listener shows of itself besides its events.

#include <cstdint>

namespace vorla::platform {

// The turns that the listener loops of this process have taken so far: one a poll. A loop
// with nothing to do waits in its poll and adds none.
std::uint64_t listener_loop_turns();

}  // namespace vorla::platform
