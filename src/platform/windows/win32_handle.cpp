#include "platform/windows/win32_handle.hpp"

namespace vorla::platform {

std::string windows_error_text(DWORD code) {
  return "Windows error " + std::to_string(code);
}

Result<HANDLE> check_handle(HANDLE handle) {
  if (handle == nullptr) return error(windows_error_text(GetLastError()));
  return handle;
}

}  // namespace vorla::platform
