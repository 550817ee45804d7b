#pragma once
// UTF-8 text to and from the NUL-terminated UTF-16 text of the system's calls.

#include <windows.h>

#include <string>
#include <string_view>

namespace vorla::platform {

inline std::wstring to_wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

}  // namespace vorla::platform
