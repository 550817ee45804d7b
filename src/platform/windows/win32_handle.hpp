#pragma once
// Handles the system refused, as the user sees them.

#include <windows.h>

#include <string>

#include "config/result.hpp"

namespace vorla::platform {

// "Windows error" followed by a blank and the code in decimal.
std::string windows_error_text(DWORD code);

// A handle the system gave back, or "Windows error N" with GetLastError for a null one.
Result<HANDLE> check_handle(HANDLE handle);

}  // namespace vorla::platform
