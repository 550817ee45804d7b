#include "app/application.hpp"

#include <algorithm>
#include <system_error>

#include "app/prefs.hpp"
#include "app/self_test.hpp"
#include "app/settings_files.hpp"
#include "config/config.hpp"
#include "engine/engine_threads.hpp"

namespace vorla {
namespace {

// Stands in for an input listener that could not be made: its start-up reply is the reason,
// so the engine runs not ready and the page shows why.
class RefusedListener final : public platform::InputListener {
 public:
  explicit RefusedListener(std::string reason) : reason_(std::move(reason)) {}

  std::shared_ptr<platform::ListenerQuit> quit_request() override { return quit_; }
  void run(std::shared_ptr<const platform::ListenerEvents> events) override {
    events->ready(error(reason_));
  }

 private:
  struct NoQuit final : platform::ListenerQuit {
    void quit() override {}
  };
  std::string reason_;
  std::shared_ptr<platform::ListenerQuit> quit_ = std::make_shared<NoQuit>();
};

}  // namespace

// The commands' view of the shell: the window that sent a command is always "main".
class Application::Port final : public ShellPort {
 public:
  explicit Port(platform::ShellHost& host) : host_(host) {}
  Status minimize_window() override { return host_.minimize_window(); }
  Status hide_window() override { return host_.hide_window(); }
  Status destroy_window() override { return host_.destroy_window(); }
  bool tray_icon_shown() override { return host_.tray_icon_shown(); }
  Result<bool> window_maximized() override { return host_.window_maximized(); }
  Status maximize_window() override { return host_.maximize_window(); }
  Status unmaximize_window() override { return host_.unmaximize_window(); }
  void request_exit(int code) override { host_.request_exit(code); }
  bool main_window_exists() override { return host_.window_exists(); }
  void emit_to_main(std::string_view event, std::string payload) override {
    host_.emit(MAIN_WINDOW_LABEL, event, std::move(payload));
  }

 private:
  platform::ShellHost& host_;
};

platform::AppContext generated_context(std::span<const platform::PageAsset> page_assets,
                                       std::span<const std::span<const std::uint8_t>> icon_pngs) {
  platform::AppContext context;
  context.product_name = PRODUCT_NAME;
  context.version = PRODUCT_VERSION;
  context.identifier = APPLICATION_ID;
  platform::WindowConfig main;
  main.label = MAIN_WINDOW_LABEL;
  main.title = PRODUCT_NAME;
  main.width = 1240;
  main.height = 850;
  main.min_width = 920;
  main.min_height = 650;
  main.background_red = 0x10;
  main.background_green = 0x18;
  main.background_blue = 0x27;
  context.windows.push_back(std::move(main));
  context.page_assets = page_assets;
  context.icon_pngs = icon_pngs;
#ifdef VORLA_DEVELOPMENT_URL
  context.development_url = VORLA_DEVELOPMENT_URL;
#endif
  return context;
}

std::string tray_tooltip() { return std::string(PRODUCT_NAME) + " \u00b7 " + SELF_TEST_RUNTIME; }

std::vector<platform::TrayMenuItem> tray_menu_items() {
  return {{TRAY_SHOW, "Show Vorla Macro"}, {TRAY_STOP, "Stop all macros"}, {TRAY_QUIT, "Quit"}};
}

bool start_hidden(const std::vector<std::string>& arguments, const Prefs& prefs) {
  return prefs.startMinimized ||
         std::find(arguments.begin(), arguments.end(), START_MINIMIZED_SWITCH) != arguments.end();
}

Application::Application(std::vector<std::string> arguments, AppSystem system,
                         platform::AppContext context)
    : arguments_(std::move(arguments)), system_(std::move(system)), context_(std::move(context)) {}

Application::~Application() = default;

platform::ShellHandlers Application::handlers() {
  platform::ShellHandlers handlers;
  handlers.command = [this](std::string_view name, std::string_view arguments) {
    return on_command(name, arguments);
  };
  handlers.focus_changed = [this](bool gained) { on_window_event(gained); };
  handlers.exit_requested = [this](std::optional<int> code) { return on_run_event(code); };
  handlers.tray_menu = [this](std::string_view id) { on_tray_menu(id); };
  handlers.tray_icon = [this](const platform::TrayIconEvent& event) { on_tray_icon(event); };
  handlers.tray_icon_shown = [this] { on_tray_icon_shown(); };
  handlers.tray_icon_lost = [this] { on_tray_icon_lost(); };
  handlers.end_requested = [this] { on_end_requested(); };
  handlers.status_message = [this] { return status_message(); };
  return handlers;
}

void Application::attach(platform::ShellHost& host) {
  host_ = &host;
  port_ = std::make_unique<Port>(host);
}

Status Application::setup() {
  // Data folder, settings (with the move from an older location or the warning), prefs.
  const auto data_dir = choose_data_dir(
      system_.data_dir_override,
      system_.app_data_folder ? system_.app_data_folder() : error("No application-data folder."));
  if (!data_dir) return error(data_dir.error());
  LoadedSettings settings = load_settings(*data_dir, system_.legacy_root);
  Prefs prefs = read_prefs(*data_dir);
  prefs.launchOnStartup = system_.startup->query();
  const bool hidden = start_hidden(arguments_, prefs);

  auto created = create_engine(
      std::move(settings.config), [this](StatusSnapshot snapshot) { emit_status(snapshot); },
      [this] { request_show(); }, system_.platform);
  if (!created) return error(created.error());
  std::shared_ptr<Engine> engine = created->engine;

  auto listener = system_.make_listener();
  std::unique_ptr<platform::InputListener> chosen =
      listener ? std::move(listener.value())
               : std::make_unique<RefusedListener>(listener.error());
  if (Status started = start_engine_threads(engine, std::move(created->jobs), std::move(chosen));
      !started) {
    return started;
  }
  set_warning(*engine, settings.warning);

  auto state = std::make_unique<AppState>();
  state->data_dir = *data_dir;
  state->engine = engine;
  state->prefs.value = prefs;
  state_ = std::move(state);

  if (Status tray = host_->create_tray({tray_menu_items(), tray_tooltip()}); !tray) return tray;
  hidden_start_ = hidden;
  if (!hidden) {
    show_main_window();
  } else if (!host_->tray_icon_shown() && !host_->tray_icon_pending()) {
    // Hidden in a tray that nobody shows: the window starts minimised instead, so the
    // running program keeps a way back. (While the shell still waits for the tray host's
    // answer, `on_tray_icon_lost` does this if none shows the icon.)
    create_main_window(platform::WindowStart::Iconified);
  }
  return {};
}

void Application::show_main_window() {
  window_in_place_of_tray_ = false;
  if (host_->window_exists()) {
    (void)host_->unminimize_window();
    (void)host_->show_window();
    (void)host_->focus_window();
    return;
  }
  create_main_window(platform::WindowStart::Shown);
}

void Application::create_main_window(platform::WindowStart start) {
  if (context_.windows.empty() || !state_) return;
  const std::filesystem::path profile = state_->data_dir / "webview";
  std::error_code ignored;
  std::filesystem::create_directories(profile, ignored);
  (void)host_->create_window(context_.windows.front(), profile, start);
  window_in_place_of_tray_ = hidden_start_ && start == platform::WindowStart::Iconified;
  hidden_start_ = false;
}

platform::CommandReply Application::on_command(std::string_view name,
                                               std::string_view arguments) {
  CommandContext context{state_.get(), *port_, *system_.startup, *system_.links};
  CommandResult result = dispatch_command(context, name, arguments);
  return {result.ok, std::move(result.payload)};
}

void Application::on_window_event(bool focus_gained) {
  if (focus_gained) window_in_place_of_tray_ = false;  // the user took the window up
  if (!state_) return;
  Engine& engine = *state_->engine;
  if (focus_gained) {
    StateLock lock = lock_state(engine);
    const bool real_run = lock->current_job.has_value() && !lock->current_job->dry;
    lock.unlock();
    if (real_run) interrupt_run(engine);
  }
  vorla::emit_status(engine);
}

bool Application::on_run_event(std::optional<int> exit_code) {
  if (!state_) return exit_code.has_value();
  // The last window went (the window manager closed it) while no tray icon is shown: staying
  // on would leave the macros running with no way back, so this ends the program as "Quit".
  if (!exit_code.has_value() && !host_->tray_icon_shown()) state_->quitting.store(true);
  if (exit_code.has_value() || state_->quitting.load()) {
    shutdown_engine(*state_->engine);
    return true;
  }
  return false;
}

void Application::quit() {
  if (state_) {
    state_->quitting.store(true);
    shutdown_engine(*state_->engine);
  }
  host_->request_exit(0);
}

void Application::on_tray_menu(std::string_view id) {
  if (!state_) return;
  if (id == TRAY_SHOW) {
    show_main_window();
  } else if (id == TRAY_STOP) {
    request_stop(*state_->engine);
  } else if (id == TRAY_QUIT) {
    quit();
  }
}

void Application::on_tray_icon(const platform::TrayIconEvent& event) {
  if (event.kind == platform::TrayIconEventKind::Click &&
      event.button == platform::TrayButton::Left && event.released) {
    show_main_window();
  }
}

void Application::on_tray_icon_shown() {
  if (!state_ || state_->quitting.load() || !window_in_place_of_tray_) return;
  window_in_place_of_tray_ = false;
  if (!host_->window_exists()) return;
  // The icon came after a hidden start had to make its window in its place: the untouched
  // window goes to the tray as the start meant it to, released in the low-memory tray mode.
  if (state_->prefs.copy().releaseUiInTray) {
    (void)host_->destroy_window();
  } else {
    (void)host_->hide_window();
  }
}

void Application::on_tray_icon_lost() {
  if (!state_ || state_->quitting.load()) return;
  // The window was in the tray, which is gone (or a hidden start waited for a tray that did
  // not show the icon): it comes back minimised to the taskbar, so the running program keeps
  // a way back.
  if (!host_->window_exists()) {
    create_main_window(platform::WindowStart::Iconified);
  } else if (!host_->window_visible()) {
    (void)host_->minimize_window();
    (void)host_->show_window();
  }
}

void Application::on_end_requested() { quit(); }

std::string Application::status_message() {
  if (!state_) return {};
  // As the page shows them: the error wins over the warning.
  StatusSnapshot snapshot = make_snapshot(*state_->engine);
  return snapshot.error.empty() ? std::move(snapshot.warning) : std::move(snapshot.error);
}

void Application::emit_status(const StatusSnapshot& snapshot) {
  if (port_) push_status(*port_, order_, snapshot);
}

void Application::request_show() {
  if (host_ == nullptr) return;
  (void)host_->run_on_main([this] { show_main_window(); });
}

}  // namespace vorla
