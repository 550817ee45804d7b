#pragma once
// Why the window program could not start, told to the user. Portable: no system header is
// included here.

#include <string>

namespace vorla::platform {

// Writes the message as one line to standard error and flushes it. On Windows it also shows
// the message in a box titled `title` and returns once the box is closed: a program started
// from Explorer or the Run key has no standard error that anybody reads.
void report_start_failure(const std::string& title, const std::string& message);

}  // namespace vorla::platform
