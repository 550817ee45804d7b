#include "platform/start_failure.hpp"

#include <cstdio>

namespace vorla::platform {

// A failed start has no display to show a box on, or no shell to draw it with.
void report_start_failure(const std::string&, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace vorla::platform
