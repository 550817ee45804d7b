#pragma once
// The program as the window shell runs it: the start-up work (data folder, settings,
// preferences, engine and its threads, shared state, tray, first show) and the handlers of the
// window, the tray, the run loop and the page's commands.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/commands.hpp"
#include "app/shell_port.hpp"
#include "config/result.hpp"
#include "platform/input_listener.hpp"
#include "platform/links.hpp"
#include "platform/platform.hpp"
#include "platform/shell_host.hpp"
#include "platform/startup.hpp"

namespace vorla {

inline constexpr const char* PRODUCT_NAME = "Vorla Macro";
inline constexpr const char* PRODUCT_VERSION = "2.0.1";
inline constexpr const char* MAIN_WINDOW_LABEL = "main";
inline constexpr const char* START_MINIMIZED_SWITCH = "--start-minimized";
// Names the single-instance claim and the show request of this product and native build.
inline constexpr const char* INSTANCE_BASE_NAME = "VorlaMacro.Native.2";

inline constexpr const char* TRAY_SHOW = "show";
inline constexpr const char* TRAY_STOP = "stop";
inline constexpr const char* TRAY_QUIT = "quit";

// The application context: identity, the window "main" (not created at start) and the
// embedded page.
platform::AppContext generated_context(
    std::span<const platform::PageAsset> page_assets,
    std::span<const std::span<const std::uint8_t>> icon_pngs = {});

// "Vorla Macro · " and the native build's descriptor.
std::string tray_tooltip();

// The three tray items in menu order.
std::vector<platform::TrayMenuItem> tray_menu_items();

// Whether the program starts with no window: the preference, or the switch anywhere in the
// argument list (the program path included).
bool start_hidden(const std::vector<std::string>& arguments, const Prefs& prefs);

// What the application runs on: the system, or stand-ins in tests.
struct AppSystem {
  std::shared_ptr<platform::Platform> platform;
  std::function<Result<std::unique_ptr<platform::InputListener>>()> make_listener;
  std::unique_ptr<platform::StartupRegistration> startup;
  std::unique_ptr<platform::LinkOpener> links;
  // The data folder override (VORLA_TEST_DATA_DIR) and the older settings root (APPDATA).
  std::optional<std::filesystem::path> data_dir_override;
  std::optional<std::filesystem::path> legacy_root;
  std::function<Result<std::filesystem::path>()> app_data_folder;
};

class Application {
 public:
  Application(std::vector<std::string> arguments, AppSystem system, platform::AppContext context);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // The handlers to build the shell with; they call into this object, which must outlive the
  // shell's loop.
  platform::ShellHandlers handlers();
  // The shell that runs the application; set before its loop starts.
  void attach(platform::ShellHost& host);
  const platform::AppContext& context() const { return context_; }

  // The start-up work, run once on the main thread when the loop starts. Error: fatal.
  Status setup();

  // Null until setup has registered it.
  AppState* state() { return state_.get(); }

  // The window "main": un-minimised, shown and focused, or created anew. Where no tray icon
  // is shown, the program never runs on without a window: minimise, a hidden start and the
  // window manager's close act on the window or end the program instead.
  void show_main_window();
  // The handlers (main thread).
  platform::CommandReply on_command(std::string_view name, std::string_view arguments);
  void on_window_event(bool focus_gained);
  bool on_run_event(std::optional<int> exit_code);
  void on_tray_menu(std::string_view id);
  void on_tray_icon(const platform::TrayIconEvent& event);
  // The tray icon is shown now: a tray host took it after the start.
  void on_tray_icon_shown();
  // The tray icon went away while the program runs, or the start found none.
  void on_tray_icon_lost();
  // SIGINT/SIGTERM and the like: the same end as the tray's "Quit".
  void on_end_requested();
  // The engine's error, else its warning (what the page shows above its cards); empty when
  // there is neither or before setup.
  std::string status_message();

  // The engine's callbacks (any thread; the listener thread for the show request).
  void emit_status(const StatusSnapshot& snapshot);
  void request_show();

 private:
  class Port;

  void quit();
  // The window "main" made anew from the first window configuration.
  void create_main_window(platform::WindowStart start);

  std::vector<std::string> arguments_;
  AppSystem system_;
  platform::AppContext context_;
  platform::ShellHost* host_ = nullptr;
  std::unique_ptr<Port> port_;
  StatusOrder order_;
  std::unique_ptr<AppState> state_;
  // A hidden start that has made no window yet.
  bool hidden_start_ = false;
  // The window is the minimised one that a hidden start made for want of a tray icon, and
  // the user has not taken it up since: it goes to the tray when the icon is shown.
  bool window_in_place_of_tray_ = false;
};

}  // namespace vorla
