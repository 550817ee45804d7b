// The application over a recording shell host: setup's window, tray and engine, the run-loop
// policy, the tray's items and clicks, and the page's window commands.

#include "app/application.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "support/scratch_folder.hpp"
#include "support/scripted_listener.hpp"

namespace vorla {
namespace {

using platform::TrayButton;
using platform::TrayIconEvent;
using platform::TrayIconEventKind;

class RecordingHost final : public platform::ShellHost {
 public:
  bool window_exists() override { return window; }
  bool window_visible() override { return window && !hidden; }
  Status create_window(const platform::WindowConfig& config,
                       const std::filesystem::path& profile_dir,
                       platform::WindowStart start) override {
    calls.push_back("create " + config.label +
                    (start == platform::WindowStart::Iconified ? " iconified" : ""));
    profile = profile_dir;
    window = true;
    return {};
  }
  Status unminimize_window() override { return record("unminimize"); }
  Status show_window() override {
    hidden = false;
    return record("show");
  }
  Status focus_window() override { return record("focus"); }
  Status minimize_window() override { return record("minimize"); }
  Status hide_window() override {
    hidden = true;
    return record("hide");
  }
  Status destroy_window() override {
    window = false;
    return record("destroy");
  }
  Result<bool> window_maximized() override { return maximized; }
  Status maximize_window() override { return record("maximize"); }
  Status unmaximize_window() override { return record("unmaximize"); }
  Status create_tray(const platform::TraySpec& spec) override {
    tray = spec;
    return record("tray");
  }
  bool tray_icon_shown() override { return tray_shown; }
  bool tray_icon_pending() override { return tray_pending; }
  void emit(std::string_view label, std::string_view event, std::string) override {
    calls.push_back("emit " + std::string(label) + " " + std::string(event));
  }
  bool run_on_main(std::function<void()> task) override {
    task();
    return true;
  }
  void request_exit(int code) override { exits.push_back(code); }
  Result<int> run(std::function<Status()>) override { return 0; }

  Status record(const char* call) {
    calls.push_back(call);
    return {};
  }

  bool window = false;
  bool hidden = false;
  bool maximized = false;
  bool tray_shown = true;  // a tray host shows the icon
  bool tray_pending = false;
  std::filesystem::path profile;
  platform::TraySpec tray;
  std::vector<std::string> calls;
  std::vector<int> exits;
};

class NoStartupEntry final : public platform::StartupRegistration {
 public:
  bool query() override { return false; }
  Status set(bool) override { return {}; }
};

class NoLinks final : public platform::LinkOpener {
 public:
  std::optional<std::int64_t> open(const std::string&) override { return std::nullopt; }
};

struct Fixture {
  explicit Fixture(std::vector<std::string> arguments = {"vorla-macro"},
                   bool listener_available = true) {
    AppSystem system;
    system.platform = std::make_shared<platform::fake::FakePlatform>();
    system.make_listener = [listener_available]()
        -> Result<std::unique_ptr<platform::InputListener>> {
      if (!listener_available) return error("No input listener here.");
      return std::unique_ptr<platform::InputListener>(
          std::make_unique<testing_support::ScriptedListener>(
              testing_support::ScriptedListener::Start::Ready));
    };
    system.startup = std::make_unique<NoStartupEntry>();
    system.links = std::make_unique<NoLinks>();
    system.data_dir_override = folder.path() / "data";
    system.app_data_folder = [] { return Result<std::filesystem::path>(error("unused")); };
    app = std::make_unique<Application>(std::move(arguments), std::move(system),
                                        generated_context({}));
    app->attach(host);
  }
  ~Fixture() {
    if (app->state() != nullptr) shutdown_engine(*app->state()->engine);
  }

  testing::ScratchFolder folder;
  RecordingHost host;
  std::unique_ptr<Application> app;
};

TEST(Application, SetupBuildsTheTrayAndShowsTheWindowWithItsProfile) {
  Fixture fixture;
  ASSERT_TRUE(fixture.app->setup().ok());
  ASSERT_NE(fixture.app->state(), nullptr);
  EXPECT_TRUE(make_snapshot(*fixture.app->state()->engine).ready);
  ASSERT_EQ(fixture.host.tray.items.size(), 3u);
  EXPECT_EQ(fixture.host.tray.items[0].text, "Show Vorla Macro");
  EXPECT_EQ(fixture.host.tray.items[1].text, "Stop all macros");
  EXPECT_EQ(fixture.host.tray.items[2].text, "Quit");
  EXPECT_EQ(fixture.host.tray.tooltip.rfind("Vorla Macro \u00b7 ", 0), 0u);
  EXPECT_EQ(fixture.host.calls, (std::vector<std::string>{"tray", "create main"}));
  EXPECT_EQ(fixture.host.profile, fixture.folder.path() / "data" / "webview");
  EXPECT_TRUE(std::filesystem::is_directory(fixture.host.profile));
}

TEST(Application, StartMinimizedAnywhereInTheArgumentsShowsNoWindow) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--start-minimized"}, {"vorla-macro", "x", "--start-minimized"}}) {
    Fixture fixture(arguments);
    ASSERT_TRUE(fixture.app->setup().ok());
    EXPECT_EQ(fixture.host.calls, (std::vector<std::string>{"tray"}));
  }
}

TEST(Application, AListenerThatCannotBeMadeLeavesTheEngineNotReadyWithItsReason) {
  Fixture fixture({"vorla-macro"}, false);
  ASSERT_TRUE(fixture.app->setup().ok());
  const StatusSnapshot state = make_snapshot(*fixture.app->state()->engine);
  EXPECT_FALSE(state.ready);
  EXPECT_EQ(state.error, "No input listener here.");
}

TEST(Application, ExitRequestsPassOnlyWithACodeOrWhenQuitting) {
  Fixture fixture;
  ASSERT_TRUE(fixture.app->setup().ok());
  EXPECT_FALSE(fixture.app->on_run_event(std::nullopt));  // the last window went
  EXPECT_FALSE(fixture.app->state()->engine->shut_down.load());
  fixture.app->state()->quitting.store(true);
  EXPECT_TRUE(fixture.app->on_run_event(std::nullopt));
  EXPECT_TRUE(fixture.app->state()->engine->shut_down.load());

  Fixture coded;
  ASSERT_TRUE(coded.app->setup().ok());
  EXPECT_TRUE(coded.app->on_run_event(0));
  EXPECT_TRUE(coded.app->state()->engine->shut_down.load());
}

TEST(Application, TrayQuitShutsTheEngineDownAndAsksForExitZero) {
  Fixture fixture;
  ASSERT_TRUE(fixture.app->setup().ok());
  fixture.app->on_tray_menu("quit");
  EXPECT_TRUE(fixture.app->state()->quitting.load());
  EXPECT_TRUE(fixture.app->state()->engine->shut_down.load());
  {
    std::lock_guard lock(fixture.app->state()->engine->threads_mutex);
    EXPECT_TRUE(fixture.app->state()->engine->threads.empty());  // joined
  }
  EXPECT_EQ(fixture.host.exits, std::vector<int>{0});
  EXPECT_TRUE(fixture.app->on_run_event(0));
}

TEST(Application, OnlyALeftReleaseOnTheIconOrTheShowItemShowsTheWindow) {
  Fixture fixture({"--start-minimized"});
  ASSERT_TRUE(fixture.app->setup().ok());
  fixture.host.calls.clear();
  const TrayIconEvent ignored[] = {
      {TrayIconEventKind::Click, TrayButton::Left, false},
      {TrayIconEventKind::Click, TrayButton::Right, true},
      {TrayIconEventKind::Click, TrayButton::Middle, true},
      {TrayIconEventKind::DoubleClick, TrayButton::Left, true},
      {TrayIconEventKind::Enter, TrayButton::Left, true},
  };
  for (const TrayIconEvent& event : ignored) fixture.app->on_tray_icon(event);
  fixture.app->on_tray_menu("other");
  EXPECT_TRUE(fixture.host.calls.empty());
  fixture.app->on_tray_icon({TrayIconEventKind::Click, TrayButton::Left, true});
  EXPECT_EQ(fixture.host.calls, (std::vector<std::string>{"create main"}));
  fixture.host.calls.clear();
  fixture.app->on_tray_menu("show");  // the window exists now: brought back, not made again
  EXPECT_EQ(fixture.host.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST(Application, MinimizeFollowsThePreferencesAndMaximizeToggles) {
  struct Case {
    const char* tray;
    const char* release;
    const char* call;
  };
  for (const Case& c : {Case{"false", "true", "minimize"}, Case{"true", "false", "hide"},
                        Case{"true", "true", "destroy"}}) {
    Fixture fixture;
    ASSERT_TRUE(fixture.app->setup().ok());
    fixture.app->on_command("set_pref", std::string("{\"key\":\"minimizeToTray\",\"value\":") +
                                            c.tray + "}");
    fixture.app->on_command("set_pref", std::string("{\"key\":\"releaseUiInTray\",\"value\":") +
                                            c.release + "}");
    fixture.host.calls.clear();
    EXPECT_TRUE(fixture.app->on_command("win_minimize", "{}").ok);
    EXPECT_EQ(fixture.host.calls, std::vector<std::string>{c.call}) << c.call;
  }
  Fixture fixture;
  ASSERT_TRUE(fixture.app->setup().ok());
  fixture.host.calls.clear();
  fixture.app->on_command("win_maximize", "{}");
  fixture.host.maximized = true;
  fixture.app->on_command("win_maximize", "{}");
  EXPECT_EQ(fixture.host.calls, (std::vector<std::string>{"maximize", "unmaximize"}));
}

// With no tray host to show the icon, no way of leaving the window may leave the program
// running without one; once a host shows the icon, the tray's ways return.
TEST(Application, WithoutATrayIconAHiddenStartShowsTheWindowMinimised) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "tray icon shown" : "no tray icon");
    Fixture fixture({"vorla-macro", "--start-minimized"});
    fixture.host.tray_shown = shown;
    ASSERT_TRUE(fixture.app->setup().ok());
    const std::vector<std::string> expected =
        shown ? std::vector<std::string>{"tray"}
              : std::vector<std::string>{"tray", "create main iconified"};
    EXPECT_EQ(fixture.host.calls, expected);
  }
}

// The tray host's first answer may come a moment after the start: a hidden start waits for
// it before it makes a window.
TEST(Application, AHiddenStartMakesItsWindowOnlyWhenTheTrayHostsAnswerIsNo) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "tray icon shown" : "no tray icon");
    Fixture fixture({"vorla-macro", "--start-minimized"});
    fixture.host.tray_shown = false;
    fixture.host.tray_pending = true;
    ASSERT_TRUE(fixture.app->setup().ok());
    EXPECT_EQ(fixture.host.calls, std::vector<std::string>{"tray"});
    fixture.host.tray_pending = false;
    fixture.host.tray_shown = shown;
    if (shown) {
      fixture.app->on_tray_icon_shown();
    } else {
      fixture.app->on_tray_icon_lost();
    }
    const std::vector<std::string> expected =
        shown ? std::vector<std::string>{"tray"}
              : std::vector<std::string>{"tray", "create main iconified"};
    EXPECT_EQ(fixture.host.calls, expected);
  }
}

// The icon comes after a hidden start had to make its minimised window: the window goes to
// the tray as the start meant it to, unless the user has taken it up.
TEST(Application, AHiddenStartsUntouchedWindowGoesToTheTrayWhenTheIconComes) {
  struct Case {
    const char* what;
    const char* release;                  // releaseUiInTray
    void (*touch)(Application& app);      // what the user did first (null: nothing)
    std::vector<std::string> then;
  };
  const Case cases[] = {
      {"untouched, low-memory tray mode", "true", nullptr, {"destroy"}},
      {"untouched, the page kept", "false", nullptr, {"hide"}},
      {"restored by the user", "true", [](Application& app) { app.on_window_event(true); }, {}},
      {"shown by a second start", "true", [](Application& app) { app.request_show(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fixture({"vorla-macro", "--start-minimized"});
    fixture.host.tray_shown = false;
    ASSERT_TRUE(fixture.app->setup().ok());
    fixture.app->on_command("set_pref", std::string(R"({"key":"releaseUiInTray","value":)") +
                                            c.release + "}");
    ASSERT_TRUE(fixture.host.window);
    if (c.touch != nullptr) c.touch(*fixture.app);
    fixture.host.calls.clear();
    fixture.host.tray_shown = true;
    fixture.app->on_tray_icon_shown();
    EXPECT_EQ(fixture.host.calls, c.then);
    // Only once: a window the program showed later is the user's.
    fixture.app->show_main_window();
    fixture.host.calls.clear();
    fixture.app->on_tray_icon_lost();
    fixture.app->on_tray_icon_shown();
    EXPECT_EQ(fixture.host.calls, std::vector<std::string>{});
  }
}

TEST(Application, WithoutATrayIconMinimiseMinimisesWhateverThePreferences) {
  for (const char* release : {"false", "true"}) {
    SCOPED_TRACE(release);
    Fixture fixture;
    ASSERT_TRUE(fixture.app->setup().ok());
    fixture.app->on_command("set_pref", R"({"key":"minimizeToTray","value":true})");
    fixture.app->on_command("set_pref", std::string(R"({"key":"releaseUiInTray","value":)") +
                                            release + "}");
    fixture.host.tray_shown = false;
    fixture.host.calls.clear();
    EXPECT_TRUE(fixture.app->on_command("win_minimize", "{}").ok);
    EXPECT_EQ(fixture.host.calls, std::vector<std::string>{"minimize"});
    EXPECT_TRUE(fixture.host.window);
    // A tray host comes: the next minimise goes to the tray again.
    fixture.host.tray_shown = true;
    fixture.host.calls.clear();
    EXPECT_TRUE(fixture.app->on_command("win_minimize", "{}").ok);
    const std::string to_tray = std::string(release) == "true" ? "destroy" : "hide";
    EXPECT_EQ(fixture.host.calls, std::vector<std::string>{to_tray});
  }
}

TEST(Application, ATrayIconLostWhileTheWindowIsInTheTrayBringsItBackMinimised) {
  struct Case {
    const char* release;  // releaseUiInTray; null: the window is not sent to the tray
    std::vector<std::string> then;
  };
  const Case cases[] = {
      {"true", {"create main iconified"}},  // released: made anew, minimised
      {"false", {"minimize", "show"}},      // hidden: mapped again, minimised
      {nullptr, {}},                        // on screen: left as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release != nullptr ? c.release : "shown");
    Fixture fixture;
    ASSERT_TRUE(fixture.app->setup().ok());
    if (c.release != nullptr) {
      fixture.app->on_command("set_pref", R"({"key":"minimizeToTray","value":true})");
      fixture.app->on_command("set_pref", std::string(R"({"key":"releaseUiInTray","value":)") +
                                              c.release + "}");
      EXPECT_TRUE(fixture.app->on_command("win_minimize", "{}").ok);
    }
    fixture.host.tray_shown = false;
    fixture.host.calls.clear();
    fixture.app->on_tray_icon_lost();
    EXPECT_EQ(fixture.host.calls, c.then);
    EXPECT_TRUE(fixture.host.window_visible());
  }
}

TEST(Application, WithoutATrayIconClosingTheLastWindowEndsTheProgramAsQuitDoes) {
  Fixture fixture;
  ASSERT_TRUE(fixture.app->setup().ok());
  Engine& engine = *fixture.app->state()->engine;
  fixture.host.tray_shown = true;
  EXPECT_FALSE(fixture.app->on_run_event(std::nullopt));  // the tray keeps it reachable
  EXPECT_FALSE(engine.shut_down.load());
  fixture.host.tray_shown = false;
  EXPECT_TRUE(fixture.app->on_run_event(std::nullopt));
  EXPECT_TRUE(fixture.app->state()->quitting.load());
  EXPECT_TRUE(engine.shut_down.load());
  {
    std::lock_guard lock(engine.threads_mutex);
    EXPECT_TRUE(engine.threads.empty());  // joined
  }
  EXPECT_TRUE(fixture.host.exits.empty());  // the request itself ends the loop, with 0
}

TEST(Application, FocusChangesPushTheStateOnlyOnceSetUp) {
  Fixture fixture;
  fixture.app->on_window_event(true);  // before setup: nothing happens
  EXPECT_TRUE(fixture.host.calls.empty());
  ASSERT_TRUE(fixture.app->setup().ok());
  fixture.host.calls.clear();
  fixture.app->on_window_event(false);
  fixture.app->on_window_event(true);
  EXPECT_EQ(fixture.host.calls,
            (std::vector<std::string>{"emit main macro-status", "emit main macro-status"}));
}

TEST(Application, ASetupWithoutADataFolderFails) {
  AppSystem system;
  system.platform = std::make_shared<platform::fake::FakePlatform>();
  system.startup = std::make_unique<NoStartupEntry>();
  system.links = std::make_unique<NoLinks>();
  system.app_data_folder = [] {
    return Result<std::filesystem::path>(error("The user's configuration folder could not be found."));
  };
  Application app({"vorla-macro"}, std::move(system), generated_context({}));
  RecordingHost host;
  app.attach(host);
  const Status done = app.setup();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "The user's configuration folder could not be found.");
  EXPECT_EQ(app.state(), nullptr);
}

}  // namespace
}  // namespace vorla
