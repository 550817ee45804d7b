#include "platform/start_failure.hpp"

#include <windows.h>

#include <cstdio>

#include "platform/windows/wide_text.hpp"

namespace vorla::platform {

void report_start_failure(const std::string& title, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, to_wide(message).c_str(), to_wide(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace vorla::platform
