// The input listener on Windows: a hidden top-level window (power, end-of-session and
// session-lock messages, and the show broadcast of a second instance) and the two
// low-level hooks, all on the listener thread and its message loop.

#include <windows.h>
#include <wtsapi32.h>

#include <atomic>
#include <exception>
#include <string>
#include <utility>

#include "keys/keys.hpp"
#include "platform/input_listener.hpp"
#include "platform/windows/hook_names.hpp"

namespace vorla::platform {

std::optional<std::string_view> keyboard_event_name(std::uint32_t vk_code, std::uint32_t scan_code,
                                                    std::uint32_t flags) {
  if (vk_code == VK_NUMLOCK) return std::string_view("numlock");
  if (scan_code > 0xFFFF) return std::nullopt;
  return key_name_for_scan(static_cast<std::uint16_t>(scan_code), (flags & LLKHF_EXTENDED) != 0);
}

std::optional<std::string_view> xbutton_name(std::uint32_t mouse_data) {
  switch (HIWORD(mouse_data)) {
    case XBUTTON1:
      return std::string_view("mouse4");
    case XBUTTON2:
      return std::string_view("mouse5");
    default:
      return std::nullopt;
  }
}

namespace {

constexpr wchar_t LISTENER_CLASS[] = L"VorlaMacroEvents";

// The receiver of the hooks and the window procedure: the running listener's own, set on
// its thread before its window and hooks exist and cleared after they are gone. The system
// calls both on the thread that installed the hooks and made the window, so each listener
// reaches only its own receiver, and a later listener of the process never talks to an
// earlier one's. Its callbacks hold the engine only weakly.
thread_local const ListenerEvents* listener_receiver = nullptr;

// The registered show message; 0 while none is registered.
std::atomic<UINT> show_message_id{0};

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The first failure inside a hook or the window procedure, kept until the message loop
// has ended: an exception must never unwind through the system's frames that called them.
// Only the listener thread, which runs them all, touches it.
thread_local std::exception_ptr listener_fault;

// Runs a hook's or the window procedure's work; a failure is kept and ends the loop.
template <typename Work>
void guarded(Work&& work) noexcept {
  if (listener_fault) return;
  try {
    work();
  } catch (...) {
    listener_fault = std::current_exception();
    PostQuitMessage(0);
  }
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data) {
  if (code >= 0) {
    guarded([&] {
      const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
      const ListenerEvents* events = listener_receiver;
      if ((event->flags & LLKHF_INJECTED) == 0 && events != nullptr) {
        const auto name = keyboard_event_name(event->vkCode, event->scanCode, event->flags);
        if (name) {
          if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) events->key(*name, true);
          if (message == WM_KEYUP || message == WM_SYSKEYUP) events->key(*name, false);
        }
      }
    });
  }
  return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data) {
  if (code >= 0 && (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP)) {
    guarded([&] {
      const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
      const ListenerEvents* events = listener_receiver;
      if ((event->flags & LLMHF_INJECTED) == 0 && events != nullptr) {
        const auto name = xbutton_name(event->mouseData);
        if (name) events->key(*name, message == WM_XBUTTONDOWN);
      }
    });
  }
  return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK listener_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  guarded([&] {
    const ListenerEvents* events = listener_receiver;
    if (events == nullptr) return;
    if ((message == WM_POWERBROADCAST && wparam == PBT_APMSUSPEND) ||
        message == WM_QUERYENDSESSION ||
        (message == WM_WTSSESSION_CHANGE && wparam == WTS_SESSION_LOCK)) {
      events->session_stop();
    }
    const UINT show = show_message_id.load(std::memory_order_relaxed);
    if (show != 0 && message == show) events->show();
  });
  return DefWindowProcW(window, message, wparam, lparam);
}

// Quits the listener's message loop. Before the loop's thread id is known only the flag is
// set; the listener looks at it after publishing the id, so no quit is lost either way.
class ThreadQuit final : public ListenerQuit {
 public:
  void quit() override {
    requested_.store(true);
    const DWORD thread = thread_id_.load();
    if (thread != 0) PostThreadMessageW(thread, WM_QUIT, 0, 0);
  }
  // Publishes the listener thread; true when a quit was already requested.
  bool publish(DWORD thread) {
    thread_id_.store(thread);
    return requested_.load();
  }

 private:
  std::atomic<bool> requested_{false};
  std::atomic<DWORD> thread_id_{0};
};

class WindowsInputListener final : public InputListener {
 public:
  std::shared_ptr<ListenerQuit> quit_request() override { return quit_; }

  void run(std::shared_ptr<const ListenerEvents> events) override {
    listener_receiver = events.get();
    HINSTANCE module = GetModuleHandleW(nullptr);

    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = listener_window_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = LISTENER_CLASS;
    RegisterClassW(&window_class);

    HWND window = CreateWindowExW(0, LISTENER_CLASS, LISTENER_CLASS, 0, 0, 0, 0, 0, nullptr,
                                  nullptr, module, nullptr);
    if (window == nullptr) {
      listener_receiver = nullptr;
      events->ready(error("Could not create the native event listener."));
      return;
    }
    WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);

    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, module, 0);
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, module, 0);
    if (keyboard == nullptr || mouse == nullptr) {
      if (keyboard != nullptr) UnhookWindowsHookEx(keyboard);
      if (mouse != nullptr) UnhookWindowsHookEx(mouse);
      WTSUnRegisterSessionNotification(window);
      DestroyWindow(window);
      listener_receiver = nullptr;
      events->ready(error("Windows input hooks could not start."));
      return;
    }

    const bool quit_early = quit_->publish(GetCurrentThreadId());
    guarded([&] { events->ready(Status{}); });
    if (!quit_early) {
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }

    UnhookWindowsHookEx(keyboard);
    UnhookWindowsHookEx(mouse);
    WTSUnRegisterSessionNotification(window);
    DestroyWindow(window);
    listener_receiver = nullptr;
    // A failure inside a hook or the window procedure ended the loop: the thread's owner
    // hears of it now that the hooks and the window are gone.
    if (std::exception_ptr fault = std::exchange(listener_fault, nullptr)) {
      std::rethrow_exception(fault);
    }
  }

 private:
  std::shared_ptr<ThreadQuit> quit_ = std::make_shared<ThreadQuit>();
};

}  // namespace

Result<std::unique_ptr<InputListener>> create_input_listener() {
  return std::unique_ptr<InputListener>(std::make_unique<WindowsInputListener>());
}

void register_show_request(const std::string& name) {
  show_message_id.store(RegisterWindowMessageW(to_wide(name).c_str()), std::memory_order_relaxed);
}

bool post_show_request(const std::string& name) {
  const UINT message = RegisterWindowMessageW(to_wide(name).c_str());
  return message != 0 && PostMessageW(HWND_BROADCAST, message, 0, 0) != 0;
}

}  // namespace vorla::platform
