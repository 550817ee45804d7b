#pragma once
// The window shell that hosts the program: its one page window, the notification-area icon
// with its menu, the event loop and the guard that keeps one instance per user session.
// Portable: no system header is included here.
//
// Backends: src/platform/linux (GTK 3 + WebKitGTK), src/platform/windows (Win32, no page
// host: the window is replaced by one message box).
//
// Threads: everything runs on the thread that called `run` (the main thread) unless it says
// "any thread". The handlers are called on the main thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/result.hpp"

namespace vorla::platform {

// One file of the embedded page, compressed with Brotli (RFC 7932) at build time.
struct PageAsset {
  std::string_view path;       // the exact request path, e.g. "/index.html"
  std::string_view mime_type;  // e.g. "text/html; charset=utf-8"
  std::span<const std::uint8_t> brotli;
};

// The configuration of a window of the application.
struct WindowConfig {
  std::string label;  // "main": the window that events are addressed to
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // The window's and the web view's colour before the page has painted.
  std::uint8_t background_red = 0;
  std::uint8_t background_green = 0;
  std::uint8_t background_blue = 0;
};

// Everything the shell is given once at start.
struct AppContext {
  std::string product_name;  // "Vorla Macro"
  std::string version;       // "2.0.1"
  std::string identifier;    // the reverse-domain application id
  // The first entry is the window "main"; it is not created at start.
  std::vector<WindowConfig> windows;
  std::span<const PageAsset> page_assets;  // served at the page's own origin
  // The program's icon as PNG files, largest first, where the system has no icon resource
  // (may be empty).
  std::span<const std::span<const std::uint8_t>> icon_pngs;
  // Development builds only: the page from this local server instead of the embedded files
  // (used when the environment asks for it). Empty: always the embedded files.
  std::string development_url;
};

// The answer to one command of the page.
struct CommandReply {
  bool ok = true;
  std::string payload;  // success: a JSON value; failure: the message text
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

// What the notification-area icon shows; the menu opens on the right button.
struct TraySpec {
  std::vector<TrayMenuItem> items;  // in menu order
  std::string tooltip;
};

enum class TrayIconEventKind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
enum class TrayButton : std::uint8_t { Left, Right, Middle };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  TrayButton button = TrayButton::Left;
  bool released = true;  // the button's state: going up (true) or going down (false)
};

// The program's side of the shell, all called on the main thread.
struct ShellHandlers {
  // A command of the page: its name and the JSON text of its argument object. Commands of
  // the shell itself (event listening, window drag, the maximise toggle) never come here.
  std::function<CommandReply(std::string_view name, std::string_view arguments)> command;
  // The window gained (true) or lost (false) the keyboard focus.
  std::function<void(bool gained)> focus_changed;
  // The event loop is asked to end: with the code given to `request_exit`, or with none when
  // the last window is gone. True lets the loop end (with the code, or 0); false refuses.
  std::function<bool(std::optional<int> code)> exit_requested;
  // A tray menu item was chosen, by its id.
  std::function<void(std::string_view id)> tray_menu;
  // Something happened on the tray icon.
  std::function<void(const TrayIconEvent& event)> tray_icon;
  // The tray icon is shown now and was not (a tray host took it after the start).
  std::function<void()> tray_icon_shown;
  // The tray icon is not shown: it was and is not any more (its tray host or watcher went),
  // or the start's wait for it (`tray_icon_pending`) ended without it.
  std::function<void()> tray_icon_lost;
  // The system asks the program to end (Linux: SIGINT, SIGTERM).
  std::function<void()> end_requested;
  // What the program has to tell the user now (its error, else its warning; empty: nothing).
  // A shell without a page shows it where the window would be.
  std::function<std::string()> status_message;
};

// How a newly created window first appears.
enum class WindowStart : std::uint8_t {
  Shown,      // shown and focused
  Iconified,  // minimised to the taskbar, without taking the focus
};

class ShellHost {
 public:
  virtual ~ShellHost() = default;

  // The window "main". Errors are display texts of the shell's own.
  // Any thread: whether the window exists now.
  virtual bool window_exists() = 0;
  // Whether it exists and is not hidden (shown or minimised).
  virtual bool window_visible() = 0;
  // Creates it from the configuration with its web view's profile in `profile_dir` (the
  // folder and its parents are created first), loads the page and shows it as `start` says.
  virtual Status create_window(const WindowConfig& config,
                               const std::filesystem::path& profile_dir, WindowStart start) = 0;
  virtual Status unminimize_window() = 0;
  virtual Status show_window() = 0;
  virtual Status focus_window() = 0;
  virtual Status minimize_window() = 0;
  virtual Status hide_window() = 0;
  // Gone at once with its web view, without a close request to the program.
  virtual Status destroy_window() = 0;
  virtual Result<bool> window_maximized() = 0;
  virtual Status maximize_window() = 0;
  virtual Status unmaximize_window() = 0;

  // The notification-area icon with the application's icon, the tooltip and the menu. An
  // error only when it cannot be built at all; a session without a tray host is not an
  // error (the shell says so once on standard error and the program runs on without it).
  virtual Status create_tray(const TraySpec& spec) = 0;
  // Whether the icon is shown now: a tray host has taken it. False before `create_tray`,
  // while no tray host runs, and from the moment the host goes away until one comes back.
  virtual bool tray_icon_shown() = 0;
  // Whether the shell still waits, for a short while after `create_tray`, for the tray host's
  // first answer: `tray_icon_shown` is false then without meaning that no host shows the
  // icon, and `tray_icon_shown` or `tray_icon_lost` of the handlers tells how it ended. A
  // shell that knows at once never waits.
  virtual bool tray_icon_pending() { return false; }

  // Any thread: the event with its JSON payload to the page of the window labelled `label`,
  // delivered in the order of the calls; dropped when there is no such window.
  virtual void emit(std::string_view label, std::string_view event, std::string payload) = 0;
  // Any thread: runs the task once, later, on the main thread. False when the loop has
  // ended and the task was dropped.
  virtual bool run_on_main(std::function<void()> task) = 0;
  // Any thread: asks the loop to end with this code (an exit request through
  // `exit_requested`); ends the process with the code when the loop cannot take it.
  virtual void request_exit(int code) = 0;

  // Runs the event loop on the calling thread. `setup` runs once on it when the loop
  // starts; its error ends the loop at once and is given back. Otherwise gives the exit code
  // of the request that ended the loop.
  virtual Result<int> run(std::function<Status()> setup) = 0;
};

// Builds the shell (connects to the display and so on). Error: the shell's description.
Result<std::unique_ptr<ShellHost>> create_shell_host(AppContext context, ShellHandlers handlers);

enum class InstanceClaim : std::uint8_t {
  First,           // this process is the instance; the claim is held until it ends
  AlreadyRunning,  // another instance of this session holds it; the show request was sent
};

// Claims the one instance of the user's session under `base_name` and registers the show
// request of that name (see register_show_request). A second instance asks the first to show
// its window. Error: a one-line reason why the claim could not be made at all.
Result<InstanceClaim> claim_single_instance(const std::string& base_name);

}  // namespace vorla::platform
