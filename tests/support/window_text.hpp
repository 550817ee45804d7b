#pragma once
// The text of every child of a window (a message box's label and buttons, for example),
// joined in the system's order.

#include <windows.h>

#include <string>

namespace vorla::testing {

inline std::wstring children_text(HWND window) {
  std::wstring all;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        *reinterpret_cast<std::wstring*>(data) += text;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

}  // namespace vorla::testing
