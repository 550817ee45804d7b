// The window shell on Windows: a hidden window of our own that carries the event loop, the
// tasks handed to the main thread and the notification-area icon with its menu.
//
// This build hosts no page (no web view is available to it): where the window "main" would
// be shown, one message box says so, tells the program's current error or warning and names
// the settings file.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>

#include "platform/shell_host.hpp"
#include "platform/windows/notify_icon.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/win32_handle.hpp"

namespace vorla::platform {

NotifyIconCall notify_icon = Shell_NotifyIconW;

namespace {

constexpr wchar_t SHELL_CLASS[] = L"VorlaMacroShell";
constexpr UINT MSG_TASK = WM_APP + 1;
constexpr UINT MSG_EXIT = WM_APP + 2;
constexpr UINT MSG_TRAY = WM_APP + 3;
constexpr UINT TRAY_ICON_ID = 1;
// While the taskbar refuses the icon (busy or not yet up at log-on, where it may never
// broadcast its start), the add is tried again this often.
constexpr UINT_PTR TRAY_RETRY_TIMER = 1;
constexpr UINT TRAY_RETRY_MS = 1000;
constexpr int PROGRAM_ICON_ID = 32512;

constexpr const char* NO_WINDOW = "This build has no window.";

// The program's icon at the system's standard icon size (32 where the system reports none).
HICON load_program_icon() {
  int width = GetSystemMetrics(SM_CXICON);
  int height = GetSystemMetrics(SM_CYICON);
  if (width <= 0) width = 32;
  if (height <= 0) height = 32;
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                       MAKEINTRESOURCEW(PROGRAM_ICON_ID), IMAGE_ICON, width,
                                       height, LR_DEFAULTCOLOR));
}

// A mouse message of the tray icon as the program's tray event; nothing for the others.
std::optional<TrayIconEvent> tray_event(UINT message) {
  using Kind = TrayIconEventKind;
  switch (message) {
    case WM_LBUTTONDOWN: return TrayIconEvent{Kind::Click, TrayButton::Left, false};
    case WM_LBUTTONUP: return TrayIconEvent{Kind::Click, TrayButton::Left, true};
    case WM_RBUTTONDOWN: return TrayIconEvent{Kind::Click, TrayButton::Right, false};
    case WM_RBUTTONUP: return TrayIconEvent{Kind::Click, TrayButton::Right, true};
    case WM_MBUTTONDOWN: return TrayIconEvent{Kind::Click, TrayButton::Middle, false};
    case WM_MBUTTONUP: return TrayIconEvent{Kind::Click, TrayButton::Middle, true};
    case WM_LBUTTONDBLCLK: return TrayIconEvent{Kind::DoubleClick, TrayButton::Left, false};
    case WM_RBUTTONDBLCLK: return TrayIconEvent{Kind::DoubleClick, TrayButton::Right, false};
    case WM_MBUTTONDBLCLK: return TrayIconEvent{Kind::DoubleClick, TrayButton::Middle, false};
    case WM_MOUSEMOVE: return TrayIconEvent{Kind::Move, TrayButton::Left, true};
    default: return std::nullopt;
  }
}

class WindowsShellHost final : public ShellHost {
 public:
  WindowsShellHost(AppContext context, ShellHandlers handlers)
      : context_(std::move(context)), handlers_(std::move(handlers)) {}

  ~WindowsShellHost() override {
    remove_tray();
    if (menu_ != nullptr) DestroyMenu(menu_);
    if (icon_ != nullptr) DestroyIcon(icon_);
    if (HWND window = window_.exchange(nullptr)) DestroyWindow(window);
  }

  Status create() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = SHELL_CLASS;
    RegisterClassW(&window_class);  // a second host of the process finds it registered
    // A hidden top-level window: it also hears the taskbar's restart broadcast.
    HWND window = CreateWindowExW(0, SHELL_CLASS, to_wide(context_.product_name).c_str(),
                                  WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, this);
    if (window == nullptr) return error(windows_error_text(GetLastError()));
    window_.store(window);
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    // An elevated instance (run with a game's rights) hears the broadcast of a taskbar that
    // runs without them only when it lets the message through.
    if (taskbar_created_ != 0) {
      ChangeWindowMessageFilterEx(window, taskbar_created_, MSGFLT_ALLOW, nullptr);
    }
    return {};
  }

  // No page host: the window "main" never exists.
  bool window_exists() override { return false; }
  bool window_visible() override { return false; }

  // The notice stands in for a shown window. A minimised one (a hidden start while the
  // taskbar has not taken the icon yet) has no stand-in: a box cannot start minimised, and
  // the icon is added as soon as the taskbar takes it.
  Status create_window(const WindowConfig& config, const std::filesystem::path& profile_dir,
                       WindowStart start) override {
    std::error_code ignored;
    std::filesystem::create_directories(profile_dir, ignored);
    if (start == WindowStart::Iconified) return {};
    // The notice runs from the loop, so the caller (setup among them) is not held up by it;
    // a show request while it is up brings the same notice forward.
    if (notice_ != Notice::None) {
      if (notice_window_ != nullptr) SetForegroundWindow(notice_window_);
      return {};
    }
    notice_ = Notice::Pending;
    const std::wstring title = to_wide(config.title);
    // The settings file sits in the data folder, beside the web view's profile folder.
    const std::wstring settings = (profile_dir.parent_path() / L"macro-config.json").wstring();
    run_on_main([this, title, settings] { show_notice(title, settings); });
    return {};
  }

  Status unminimize_window() override { return error(NO_WINDOW); }
  Status show_window() override { return error(NO_WINDOW); }
  Status focus_window() override { return error(NO_WINDOW); }
  Status minimize_window() override { return error(NO_WINDOW); }
  Status hide_window() override { return error(NO_WINDOW); }
  Status destroy_window() override { return error(NO_WINDOW); }
  Result<bool> window_maximized() override { return error(NO_WINDOW); }
  Status maximize_window() override { return error(NO_WINDOW); }
  Status unmaximize_window() override { return error(NO_WINDOW); }

  Status create_tray(const TraySpec& spec) override {
    menu_ = CreatePopupMenu();
    if (menu_ == nullptr) return error(windows_error_text(GetLastError()));
    for (std::size_t i = 0; i < spec.items.size(); ++i) {
      if (!AppendMenuW(menu_, MF_STRING, i + 1, to_wide(spec.items[i].text).c_str())) {
        return error(windows_error_text(GetLastError()));
      }
    }
    menu_ids_.clear();
    for (const TrayMenuItem& item : spec.items) menu_ids_.push_back(item.id);

    icon_ = load_program_icon();
    if (icon_ == nullptr) {
      return error("The program's icon could not be loaded: " +
                   windows_error_text(GetLastError()));
    }
    tooltip_ = to_wide(spec.tooltip);
    tooltip_.resize(std::min<std::size_t>(tooltip_.size(), 127));
    tray_wanted_ = true;
    if (!add_tray()) {
      // No taskbar yet (an early start at log-on, or none at all): the add is retried.
      std::fprintf(stderr,
                   "vorla-macro: the notification area is not available; the tray icon "
                   "appears as soon as the taskbar takes it.\n");
      std::fflush(stderr);
    }
    return {};
  }

  // Shown where the taskbar took the icon; it is added again when the taskbar restarts.
  bool tray_icon_shown() override { return tray_added_; }

  void emit(std::string_view, std::string_view, std::string) override {}

  bool run_on_main(std::function<void()> task) override {
    HWND window = window_.load();
    if (ended_.load() || window == nullptr) return false;
    {
      std::lock_guard lock(tasks_mutex_);
      tasks_.push_back(std::move(task));
    }
    return PostMessageW(window, MSG_TASK, 0, 0) != 0;
  }

  void request_exit(int code) override {
    HWND window = window_.load();
    if (ended_.load() || window == nullptr ||
        !PostMessageW(window, MSG_EXIT, static_cast<WPARAM>(code), 0)) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
  }

  Result<int> run(std::function<Status()> setup) override {
    if (const Status ready = setup(); !ready) {
      ended_.store(true);
      remove_tray();  // the process ends without tearing the host down
      return error(ready.error());
    }
    MSG message;
    // The flag also ends the loop when a nested loop (the notice's) took the quit message.
    while (!quit_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The quit message that the flag got ahead of stays behind for nobody.
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    ended_.store(true);
    remove_tray();
    return exit_code_;
  }


 private:
  enum class Notice { None, Pending, Open };

  // A chosen menu item, by its command id (1-based, in menu order).
  void menu_command(UINT id) {
    if (id >= 1 && id <= menu_ids_.size() && handlers_.tray_menu) {
      handlers_.tray_menu(menu_ids_[id - 1]);
    }
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<WindowsShellHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host != nullptr) {
      if (const std::optional<LRESULT> handled = host->handle(message, wparam, lparam)) {
        return *handled;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case MSG_TASK:
        run_tasks();
        return 0;
      case MSG_EXIT:
        exit_requested(static_cast<int>(wparam));
        return 0;
      case MSG_TRAY:
        tray_message(LOWORD(lparam));
        return 0;
      case WM_COMMAND:
        if (HIWORD(wparam) == 0) menu_command(LOWORD(wparam));
        return 0;
      case WM_TIMER:
        if (wparam != TRAY_RETRY_TIMER) return std::nullopt;
        if (tray_wanted_ && !tray_added_) add_tray();
        return 0;
      case WM_CLOSE:
        // A polite request to end the program (e.g. taskkill without /F): the same way out
        // as the tray's Quit.
        if (handlers_.end_requested) handlers_.end_requested();
        return 0;
      default:
        if (message != 0 && message == taskbar_created_ && tray_wanted_) {
          add_tray();
          return 0;
        }
        return std::nullopt;
    }
  }

  void run_tasks() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(tasks_mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

  void exit_requested(int code) {
    if (quit_) return;
    if (handlers_.exit_requested && !handlers_.exit_requested(code)) return;
    quit_ = true;
    exit_code_ = code;
    PostQuitMessage(code);
  }

  void tray_message(UINT mouse_message) {
    const std::optional<TrayIconEvent> event = tray_event(mouse_message);
    if (!event) return;
    if (handlers_.tray_icon) handlers_.tray_icon(*event);
    // The menu opens on the right button going up; the left button never opens it.
    if (event->kind == TrayIconEventKind::Click && event->button == TrayButton::Right &&
        event->released) {
      open_menu();
    }
  }

  void open_menu() {
    HWND window = window_.load();
    if (menu_ == nullptr || window == nullptr) return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    TrackPopupMenuEx(menu_, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, cursor.x, cursor.y, window,
                     nullptr);
    PostMessageW(window, WM_NULL, 0, 0);
  }

  // Adds the icon, or takes it over where the taskbar holds it already: it also announces
  // itself on a change of resolution or DPI, when it kept the icon, and a busy taskbar may
  // take an add and still answer that it failed. Until it is taken, the add is retried on a
  // timer.
  bool add_tray() {
    NOTIFYICONDATAW data = tray_data();
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = MSG_TRAY;
    data.hIcon = icon_;
    tooltip_.copy(data.szTip, std::size(data.szTip) - 1);
    tray_tried_ = true;
    tray_added_ = notify_icon(NIM_ADD, &data) != 0 || notify_icon(NIM_MODIFY, &data) != 0;
    if (tray_added_) {
      KillTimer(data.hWnd, TRAY_RETRY_TIMER);
    } else {
      SetTimer(data.hWnd, TRAY_RETRY_TIMER, TRAY_RETRY_MS, nullptr);
    }
    return tray_added_;
  }

  // The taskbar may hold the icon whatever its answers said, so every tried add is undone.
  void remove_tray() {
    tray_wanted_ = false;
    if (HWND window = window_.load()) KillTimer(window, TRAY_RETRY_TIMER);
    if (!tray_tried_) return;
    NOTIFYICONDATAW data = tray_data();
    notify_icon(NIM_DELETE, &data);
    tray_tried_ = false;
    tray_added_ = false;
  }

  NOTIFYICONDATAW tray_data() const {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window_.load();
    data.uID = TRAY_ICON_ID;
    return data;
  }

  void show_notice(const std::wstring& title, const std::wstring& settings) {
    notice_ = Notice::Open;
    // What the page would show above its cards: the engine's error, else its warning.
    const std::wstring status =
        handlers_.status_message ? to_wide(handlers_.status_message()) : std::wstring();
    std::wstring text = status.empty() ? std::wstring() : status + L"\n\n";
    text +=
        L"This build of Vorla Macro has no window: the settings page is not part of it. The "
        L"macros run in the background with the settings file below; the notification-area "
        L"icon stops them or quits.\n\nSettings file:\n" +
        settings;
    // The notice's own window, so a later show request can bring it forward.
    const HHOOK hook = SetWindowsHookExW(WH_CBT, notice_hook, nullptr, GetCurrentThreadId());
    notice_host_ = this;
    MessageBoxW(nullptr, text.c_str(), title.c_str(),
                MB_OK | (status.empty() ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_SETFOREGROUND);
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    notice_host_ = nullptr;
    notice_window_ = nullptr;
    notice_ = Notice::None;
  }

  static LRESULT CALLBACK notice_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE && notice_host_ != nullptr &&
        notice_host_->notice_window_ == nullptr) {
      notice_host_->notice_window_ = reinterpret_cast<HWND>(wparam);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline WindowsShellHost* notice_host_ = nullptr;

  AppContext context_;
  ShellHandlers handlers_;
  std::atomic<HWND> window_{nullptr};
  UINT taskbar_created_ = 0;

  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<bool> ended_{false};
  bool quit_ = false;
  int exit_code_ = 0;

  HMENU menu_ = nullptr;
  std::vector<std::string> menu_ids_;
  HICON icon_ = nullptr;
  std::wstring tooltip_;
  bool tray_wanted_ = false;
  bool tray_added_ = false;
  bool tray_tried_ = false;  // an add was sent since the last removal

  Notice notice_ = Notice::None;
  HWND notice_window_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<ShellHost>> create_shell_host(AppContext context, ShellHandlers handlers) {
  auto host = std::make_unique<WindowsShellHost>(std::move(context), std::move(handlers));
  if (const Status created = host->create(); !created) {
    return error("the shell's window could not be created: " + created.error());
  }
  return std::unique_ptr<ShellHost>(std::move(host));
}

}  // namespace vorla::platform
