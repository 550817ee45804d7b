#pragma once
// A program's top-level windows found by their class name, and the text of a window's
// children (a message box's label and buttons, for example).

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vorla::testing {

// The top-level windows of `process` with the class name, in the system's order; hidden
// ones too unless `visible_only`.
inline std::vector<HWND> process_windows(DWORD process, const wchar_t* class_name,
                                         bool visible_only = false) {
  struct Search {
    DWORD process;
    const wchar_t* class_name;
    bool visible_only;
    std::vector<HWND> found;
  } search{process, class_name, visible_only, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (owner == s->process && std::wstring(name) == s->class_name &&
            (!s->visible_only || IsWindowVisible(window))) {
          s->found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The first such window, or null.
inline HWND find_window(DWORD process, const wchar_t* class_name, bool visible_only = false) {
  const std::vector<HWND> found = process_windows(process, class_name, visible_only);
  return found.empty() ? nullptr : found.front();
}

// The first such window once there is one; null when none came within `within`.
inline HWND wait_for_window(DWORD process, const wchar_t* class_name, bool visible_only,
                            std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (HWND found = find_window(process, class_name, visible_only)) return found;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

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
