#pragma once
// The notification area as the program's tray code sees it, with a switch for how the
// taskbar answers: it may refuse every icon add (as it does at log-on, before it is up), take
// an add and still answer that it failed (a busy one that answered too late), or fail adds
// and changes alike (busy). Otherwise the calls go to the system's own taskbar. One at a
// time: it replaces the tray code's call while it lives.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/windows/notify_icon.hpp"

namespace vorla::testing {

class RefusingTaskbar {
 public:
  RefusingTaskbar() {
    current_ = this;
    platform::notify_icon = &call;
  }
  ~RefusingTaskbar() {
    platform::notify_icon = Shell_NotifyIconW;
    current_ = nullptr;
  }
  RefusingTaskbar(const RefusingTaskbar&) = delete;
  RefusingTaskbar& operator=(const RefusingTaskbar&) = delete;

  enum class Answer {
    Normal,    // as the system's taskbar answers
    Refusing,  // every add fails and is not done
    LateAdd,   // every add is done and answered as failed
    Busy,      // every add and change fails and is not done
  };

  std::atomic<Answer> answer{Answer::Normal};
  std::atomic<int> adds{0};   // adds asked for
  std::atomic<int> taken{0};  // adds that the taskbar took

  // Whether the taskbar holds the program's icon (id 1 of `window`) now.
  static bool holds_icon(HWND window) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
  }

  // Plays what a dead taskbar did to the icons: they are gone.
  static void drop_icon(HWND window) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }

  // Plays the taskbar's (re)start: the broadcast of "TaskbarCreated".
  static void announce() {
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  }

  // Waits until the counter reaches `count`; false when it did not within 20 s.
  static bool wait_for(const std::atomic<int>& counter, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counter.load() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  static BOOL WINAPI call(DWORD message, PNOTIFYICONDATAW data) {
    RefusingTaskbar& self = *current_;
    const Answer answer = self.answer.load();
    if (message == NIM_MODIFY && answer == Answer::Busy) return FALSE;
    if (message != NIM_ADD) return Shell_NotifyIconW(message, data);
    ++self.adds;
    if (answer == Answer::Refusing || answer == Answer::Busy) return FALSE;
    const BOOL added = Shell_NotifyIconW(message, data);
    if (added) ++self.taken;
    return answer == Answer::LateAdd ? FALSE : added;
  }

  static inline RefusingTaskbar* current_ = nullptr;
};

}  // namespace vorla::testing
