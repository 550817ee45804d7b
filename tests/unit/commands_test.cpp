#include "app/commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/config_json.hpp"
#include "engine/state_json.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/scratch_folder.hpp"

namespace vorla {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

class RecordingShell : public ShellPort {
 public:
  Status minimize_window() override { return op("minimize"); }
  Status hide_window() override { return op("hide"); }
  Status destroy_window() override { return op("destroy"); }
  Result<bool> window_maximized() override {
    ops.push_back("is_maximized");
    if (query_failure) return Error{*query_failure};
    return maximized;
  }
  Status maximize_window() override { return op("maximize"); }
  Status unmaximize_window() override { return op("unmaximize"); }
  void request_exit(int code) override { exit_codes.push_back(code); }
  bool tray_icon_shown() override { return tray_shown; }
  bool main_window_exists() override { return window_exists; }
  void emit_to_main(std::string_view event, std::string payload) override {
    events.emplace_back(std::string(event), std::move(payload));
  }

  Status op(const char* name) {
    ops.push_back(name);
    if (op_failure) return Error{*op_failure};
    return {};
  }

  std::vector<std::string> ops;
  std::vector<int> exit_codes;
  std::vector<std::pair<std::string, std::string>> events;
  std::optional<std::string> op_failure;
  std::optional<std::string> query_failure;
  bool maximized = false;
  bool window_exists = true;
  bool tray_shown = true;
};

class FakeStartup : public platform::StartupRegistration {
 public:
  bool query() override { return registered; }
  Status set(bool enabled) override {
    calls.push_back(enabled);
    if (failure) return Error{*failure};
    registered = enabled;
    return {};
  }
  bool registered = false;
  std::vector<bool> calls;
  std::optional<std::string> failure;
};

class RecordingOpener : public platform::LinkOpener {
 public:
  std::optional<std::int64_t> open(const std::string& url) override {
    opened.push_back(url);
    return std::nullopt;
  }
  std::vector<std::string> opened;
};

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    state.data_dir = folder.path() / "data";
    auto created = create_engine(
        default_config(),
        [this](StatusSnapshot snapshot) {
          std::lock_guard lock(emitted_mutex);
          emitted.push_back(std::move(snapshot));
        },
        [] {}, platform);
    ASSERT_TRUE(created) << created.error();
    state.engine = created->engine;
    mark_hooks_ready(*state.engine);
    // Stands in for the worker: holds each run until the stop signal, then finishes it.
    Engine* engine = state.engine.get();
    add_engine_thread(*engine, std::thread([engine, jobs = std::move(created->jobs)]() mutable {
      while (auto message = jobs.receive()) {
        if (!*message) break;
        engine->stop_event->wait();
        finish_run(*engine, **message);
      }
    }));
  }
  void TearDown() override { shutdown_engine(*state.engine); }

  CommandResult call(std::string_view name, std::string_view arguments = "{}",
                     bool with_state = true) {
    CommandContext context{with_state ? &state : nullptr, shell, startup, opener};
    return dispatch_command(context, name, arguments);
  }
  std::string current_state() { return state_to_json(make_snapshot(*state.engine)); }
  std::vector<StatusSnapshot> take_emitted() {
    std::lock_guard lock(emitted_mutex);
    return std::exchange(emitted, {});
  }
  fs::path settings() const { return state.data_dir / "macro-config.json"; }
  fs::path prefs_file() const { return state.data_dir / "prefs.json"; }
  // Puts a file where the data folder belongs, so every save fails.
  void block_data_folder() {
    fs::remove_all(state.data_dir);
    write_bytes(state.data_dir, "not a folder");
  }
  void wait_until_idle() {
    for (int i = 0; i < 2000 && make_snapshot(*state.engine).running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(make_snapshot(*state.engine).running);
  }

  ScratchFolder folder;
  std::shared_ptr<platform::fake::FakePlatform> platform =
      std::make_shared<platform::fake::FakePlatform>();
  AppState state;
  RecordingShell shell;
  FakeStartup startup;
  RecordingOpener opener;
  std::mutex emitted_mutex;
  std::vector<StatusSnapshot> emitted;
};

TEST_F(Dispatcher, RejectionsChangeNothing) {
  const std::string deep = "{\"config\":" + std::string(70, '[') + std::string(70, ']') + "}";
  struct Case {
    const char* name;
    std::string arguments;
    std::string expected;  // exact, or the beginning when `prefix` is set
    bool prefix;
  };
  const Case cases[] = {
      {"get_State", "{}", "Command \"get_State\" not found.", false},
      {"", "{}", "Command \"\" not found.", false},
      {"get_state ", "{}", "Command \"get_state \" not found.", false},
      {"apply_config", "{}", "Command apply_config is missing its argument \"config\".", false},
      {"apply_config", "{\"Config\": {}}",
       "Command apply_config is missing its argument \"config\".", false},
      {"get_timeline", "{}", "Command get_timeline is missing its argument \"config\".", false},
      {"toggle_macro", "{}", "Command toggle_macro is missing its argument \"mode\".", false},
      {"toggle_macro", R"({"mode": "Drag"})",
       "Command toggle_macro: argument \"mode\" is invalid: ", true},
      {"toggle_macro", R"({"mode": {}})",
       "Command toggle_macro: argument \"mode\" is invalid: ", true},
      {"toggle_macro", R"({"mode": {"drag": 1}})",
       "Command toggle_macro: argument \"mode\" is invalid: ", true},
      {"set_pref", R"({"value": true})", "Command set_pref is missing its argument \"key\".",
       false},
      {"set_pref", R"({"key": "minimizeToTray"})",
       "Command set_pref is missing its argument \"value\".", false},
      {"set_pref", R"({"key": "launchOnStartup", "value": "true"})",
       "Command set_pref: argument \"value\" is invalid: expected a boolean, found string.", false},
      {"set_pref", R"({"key": 1, "value": "true"})",
       "Command set_pref: argument \"key\" is invalid: expected a string, found number.", false},
      {"set_pref", R"({"key": "LaunchOnStartup", "value": true})", "Unknown preference.", false},
      {"open_social", "{}", "Command open_social is missing its argument \"id\".", false},
      {"open_social", R"({"id": null})",
       "Command open_social: argument \"id\" is invalid: expected a string, found null.", false},
      {"open_social", R"({"id": "TikTok"})", "Unknown social link.", false},
      {"apply_config", "[1]",
       "Command apply_config: the arguments must be a JSON object, not array.", false},
      {"apply_config", "{\"config\": {",
       "Command apply_config: the arguments are not valid JSON: ", true},
      {"apply_config", deep,
       "Command apply_config: the arguments are nested deeper than 64 levels.", false},
      {"get_state", deep, "Command get_state: the arguments are nested deeper than 64 levels.",
       false},
      {"apply_config", R"({"config": {"toggleKey": "escape"}})",
       "Choose a supported toggle key other than Escape.", false},
      {"apply_config", R"({"config": null})", "Invalid macro settings: ", true},
      {"get_timeline", R"({"config": {"double": {"keyHoldMs": 0}}})",
       "Key hold must be between 1 and 500 ms.", false},
  };
  ASSERT_TRUE(call("toggle_macro", R"({"mode": "double"})").ok);
  const std::string settings_before = read_bytes(settings());
  const std::string state_before = current_state();
  take_emitted();

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
    const CommandResult result = call(c.name, c.arguments);
    EXPECT_FALSE(result.ok);
    if (c.prefix) {
      EXPECT_EQ(result.payload.rfind(c.expected, 0), 0u) << result.payload;
      EXPECT_GT(result.payload.size(), c.expected.size());
    } else {
      EXPECT_EQ(result.payload, c.expected);
    }
    EXPECT_EQ(current_state(), state_before);
  }
  EXPECT_EQ(read_bytes(settings()), settings_before);
  EXPECT_FALSE(fs::exists(prefs_file()));
  EXPECT_TRUE(take_emitted().empty());
  EXPECT_TRUE(shell.ops.empty());
  EXPECT_TRUE(shell.exit_codes.empty());
  EXPECT_TRUE(startup.calls.empty());
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_FALSE(state.quitting);
}

TEST_F(Dispatcher, MissingStateIsRejectedOnlyWhereItIsNeeded) {
  for (const char* name : {"get_state", "apply_config", "toggle_macro", "stop_macro", "dry_run",
                           "get_prefs", "set_pref", "win_minimize", "win_close"}) {
    const CommandResult result = call(name, "{}", false);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.payload, "Command " + std::string(name) +
                                  " cannot run before the application has finished starting.");
  }
  EXPECT_EQ(call("get_defaults", "{}", false).payload, config_to_string(default_config()));
  EXPECT_TRUE(call("get_timeline", R"({"config": {}})", false).ok);
  EXPECT_TRUE(call("win_maximize", "{}", false).ok);
  EXPECT_TRUE(call("open_social", R"({"id": "website"})", false).ok);
  EXPECT_TRUE(shell.exit_codes.empty());
}

TEST_F(Dispatcher, ReadOnlyCommands) {
  EXPECT_EQ(call("get_state").payload, current_state());
  // Arguments a command does not name are ignored, whatever their shape.
  EXPECT_EQ(call("get_state", "[1, 2]").payload, current_state());
  EXPECT_EQ(call("stop_macro", R"({"extra": true})").payload, current_state());

  const std::string defaults = call("get_defaults").payload;
  EXPECT_EQ(defaults, config_to_string(default_config()));
  EXPECT_EQ(defaults.size(), 396u);

  const CommandResult timeline =
      call("get_timeline", R"({"config": {"double": {"keyHoldMs": 12}}})");
  ASSERT_TRUE(timeline.ok) << timeline.payload;
  Double block = default_double();
  block.keyHoldMs = 12;
  EXPECT_EQ(timeline.payload, timeline_to_json(plan_double_edit(block)));
  EXPECT_FALSE(fs::exists(settings()));
  EXPECT_EQ(make_snapshot(*state.engine).config, default_config());

  EXPECT_EQ(call("get_prefs").payload,
            R"({"minimizeToTray":true,"startMinimized":false,"launchOnStartup":false,)"
            R"("releaseUiInTray":true})");
}

TEST(TimelineJson, CompactWithKeysInOrder) {
  Timeline timeline;
  timeline.events = {{0, "f", true, "Edit 1"}, {10, "\"q\"", false, "Select 2"}};
  timeline.durationMs = 240;
  EXPECT_EQ(timeline_to_json(timeline),
            R"({"events":[{"at":0,"key":"f","down":true,"label":"Edit 1"},)"
            R"({"at":10,"key":"\"q\"","down":false,"label":"Select 2"}],"durationMs":240})");
  EXPECT_EQ(timeline_to_json(Timeline{}), R"({"events":[],"durationMs":0})");
}

TEST_F(Dispatcher, ApplyConfigSavesStopsReplacesAndPushesTwice) {
  ASSERT_TRUE(call("toggle_macro", R"({"mode": "drag"})").ok);
  set_warning(*state.engine, "Saved settings could not be loaded: x. Defaults are active; ...");
  take_emitted();

  Config custom = default_config();
  custom.toggleKey = "f8";
  custom.drag.delayMs = 9;
  const CommandResult result =
      call("apply_config", R"({"config": {"toggleKey": " F8 ", "drag": {"delayMs": 9}}})");
  ASSERT_TRUE(result.ok) << result.payload;
  const Json answer = Json::parse(result.payload);
  EXPECT_TRUE(answer["armed"].is_null());
  EXPECT_EQ(answer["error"], "");
  EXPECT_EQ(answer["warning"], "");
  EXPECT_EQ(result.payload, current_state());
  EXPECT_NE(result.payload.find("\"config\":" + config_to_string(custom)), std::string::npos);
  EXPECT_EQ(read_bytes(settings()), config_to_string(custom, json::Style::Pretty));

  const auto pushed = take_emitted();
  ASSERT_GE(pushed.size(), 2u);
  EXPECT_FALSE(pushed.front().armed);  // from the stop, still with the old settings
  EXPECT_EQ(pushed.front().config.toggleKey, "insert");
  EXPECT_EQ(pushed.back().config, custom);
  EXPECT_EQ(pushed.back().warning, "");
  EXPECT_EQ(pushed.back().error, "");
}

TEST_F(Dispatcher, ApplyConfigSaveFailureLeavesTheEngineAlone) {
  ASSERT_TRUE(call("toggle_macro", R"({"mode": "double"})").ok);
  block_data_folder();
  const std::string before = current_state();
  take_emitted();
  const CommandResult result = call("apply_config", R"({"config": {}})");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.payload.find("(os error "), std::string::npos) << result.payload;
  EXPECT_EQ(current_state(), before);
  EXPECT_TRUE(take_emitted().empty());
}

TEST_F(Dispatcher, ToggleMacroWritesTheModeThenArms) {
  CommandResult result = call("toggle_macro", R"({"mode": {"double": null}})");
  ASSERT_TRUE(result.ok) << result.payload;
  EXPECT_EQ(Json::parse(result.payload)["armed"], "double");
  EXPECT_EQ(result.payload, current_state());
  Config expected = default_config();
  expected.selectedMode = Mode::Double;
  EXPECT_EQ(read_bytes(settings()), config_to_string(expected, json::Style::Pretty));

  // The armed mode again disarms; the file is written all the same.
  fs::remove(settings());
  result = call("toggle_macro", R"({"mode": "double"})");
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(Json::parse(result.payload)["armed"].is_null());
  EXPECT_EQ(read_bytes(settings()), config_to_string(expected, json::Style::Pretty));

  result = call("toggle_macro", R"({"mode": "drag"})");
  EXPECT_EQ(Json::parse(result.payload)["armed"], "drag");
  EXPECT_EQ(read_bytes(settings()), config_to_string(default_config(), json::Style::Pretty));
}

TEST_F(Dispatcher, ToggleMacroRefusals) {
  // Refused by the engine during a run: the file already holds the new mode, the engine not.
  ASSERT_TRUE(call("dry_run").ok);
  CommandResult result = call("toggle_macro", R"({"mode": "double"})");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.payload, "Wait for the current macro to stop.");
  EXPECT_NE(read_bytes(settings()).find("\"selectedMode\": \"double\""), std::string::npos);
  EXPECT_EQ(make_snapshot(*state.engine).config.selectedMode, Mode::Drag);
  call("stop_macro");
  wait_until_idle();

  // A failed save arms nothing.
  block_data_folder();
  result = call("toggle_macro", R"({"mode": "drag"})");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.payload.find("(os error "), std::string::npos) << result.payload;
  EXPECT_FALSE(make_snapshot(*state.engine).armed);
}

TEST_F(Dispatcher, ToggleMacroKeepsTheUnloadableFileWhileTheWarningStands) {
  write_bytes(settings(), "{broken");
  set_warning(*state.engine, "Saved settings could not be loaded: x");
  const CommandResult result = call("toggle_macro", R"({"mode": "double"})");
  ASSERT_TRUE(result.ok) << result.payload;
  EXPECT_EQ(Json::parse(result.payload)["armed"], "double");
  EXPECT_EQ(read_bytes(settings()), "{broken");
  EXPECT_FALSE(fs::exists(state.data_dir / "macro-config.json.tmp"));

  // Saving the form clears the warning; from then on arming writes the file again.
  ASSERT_TRUE(call("apply_config", R"({"config": {}})").ok);
  ASSERT_TRUE(call("toggle_macro", R"({"mode": "double"})").ok);
  EXPECT_NE(read_bytes(settings()).find("\"selectedMode\": \"double\""), std::string::npos);
}

TEST_F(Dispatcher, StopAndDryRun) {
  ASSERT_TRUE(call("toggle_macro", R"({"mode": "drag"})").ok);
  take_emitted();
  CommandResult result = call("stop_macro");
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(Json::parse(result.payload)["armed"].is_null());
  EXPECT_EQ(take_emitted().size(), 1u);
  // Nothing armed or running: still the state.
  EXPECT_EQ(call("stop_macro").payload, current_state());

  result = call("dry_run");
  ASSERT_TRUE(result.ok) << result.payload;
  EXPECT_EQ(Json::parse(result.payload)["running"], true);
  EXPECT_TRUE(Json::parse(result.payload)["armed"].is_null());
  result = call("dry_run");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.payload, "Stop the current macro first.");
  call("stop_macro");
  wait_until_idle();
}

TEST_F(Dispatcher, SetPrefWritesFileThenMemory) {
  ASSERT_TRUE(call("set_pref", R"({"key": "minimizeToTray", "value": false})").ok);
  ASSERT_TRUE(call("set_pref", R"({"key": "launchOnStartup", "value": true})").ok);
  EXPECT_EQ(startup.calls, std::vector<bool>{true});
  EXPECT_EQ(call("get_prefs").payload,
            R"({"minimizeToTray":false,"startMinimized":false,"launchOnStartup":true,)"
            R"("releaseUiInTray":true})");
  EXPECT_EQ(read_bytes(prefs_file()), prefs_to_pretty_json(state.prefs.copy()));
  EXPECT_FALSE(fs::exists(state.data_dir / "prefs.json.tmp"));
  // The system entry is updated every time, also without a change.
  ASSERT_TRUE(call("set_pref", R"({"key": "launchOnStartup", "value": true})").ok);
  EXPECT_EQ(startup.calls, (std::vector<bool>{true, true}));
}

TEST_F(Dispatcher, SetPrefFailuresLeaveMemoryAndFile) {
  ASSERT_TRUE(call("set_pref", R"({"key": "startMinimized", "value": true})").ok);
  const std::string file_before = read_bytes(prefs_file());
  const Prefs before = state.prefs.copy();

  startup.failure = "Windows startup preference could not be updated.";
  CommandResult result = call("set_pref", R"({"key": "launchOnStartup", "value": true})");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.payload, "Windows startup preference could not be updated.");
  EXPECT_EQ(state.prefs.copy(), before);
  EXPECT_EQ(read_bytes(prefs_file()), file_before);

  startup.failure.reset();
  block_data_folder();
  result = call("set_pref", R"({"key": "releaseUiInTray", "value": false})");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.payload.find("(os error "), std::string::npos) << result.payload;
  EXPECT_EQ(state.prefs.copy(), before);
}

TEST_F(Dispatcher, WindowCommands) {
  struct Case {
    bool to_tray;
    bool release;
    const char* op;
  };
  for (const Case& c : {Case{false, true, "minimize"}, Case{false, false, "minimize"},
                        Case{true, true, "destroy"}, Case{true, false, "hide"}}) {
    state.prefs.value.minimizeToTray = c.to_tray;
    state.prefs.value.releaseUiInTray = c.release;
    shell.ops.clear();
    const CommandResult result = call("win_minimize");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.payload, "null");
    EXPECT_EQ(shell.ops, std::vector<std::string>{c.op});
  }
  shell.ops.clear();
  EXPECT_EQ(call("win_maximize").payload, "null");
  shell.maximized = true;
  EXPECT_EQ(call("win_maximize").payload, "null");
  EXPECT_EQ(shell.ops,
            (std::vector<std::string>{"is_maximized", "maximize", "is_maximized", "unmaximize"}));

  shell.ops.clear();
  shell.query_failure = "window query failed";
  EXPECT_EQ(call("win_maximize").payload, "window query failed");
  EXPECT_EQ(shell.ops, std::vector<std::string>{"is_maximized"});
  shell.query_failure.reset();
  shell.op_failure = "the window is gone";
  EXPECT_EQ(call("win_maximize").payload, "the window is gone");
  EXPECT_EQ(call("win_minimize").payload, "the window is gone");
  EXPECT_TRUE(shell.exit_codes.empty());
}

TEST_F(Dispatcher, WinCloseShutsDownAndAsksToExitWithZero) {
  ASSERT_TRUE(call("toggle_macro", R"({"mode": "drag"})").ok);
  const CommandResult result = call("win_close", R"({"anything": 1})");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.payload, "null");
  EXPECT_TRUE(state.quitting);
  EXPECT_TRUE(state.engine->shut_down);
  EXPECT_EQ(shell.exit_codes, std::vector<int>{0});
  EXPECT_FALSE(make_snapshot(*state.engine).armed);
  {
    std::lock_guard lock(state.engine->threads_mutex);
    EXPECT_TRUE(state.engine->threads.empty());  // joined
  }
  EXPECT_EQ(call("toggle_macro", R"({"mode": "drag"})").payload,
            "The native input engine is not ready.");
}

TEST_F(Dispatcher, OpenSocialOpensTheEntry) {
  EXPECT_EQ(call("open_social", R"({"id": "email", "label": "ignored"})").payload, "null");
  EXPECT_EQ(opener.opened, std::vector<std::string>{"mailto:support@example.com"});
}

TEST_F(Dispatcher, StatusReachesThePageOnlyWhileTheWindowExists) {
  StatusOrder order;
  const StatusSnapshot snapshot = make_snapshot(*state.engine);
  shell.window_exists = false;
  push_status(shell, order, snapshot);
  EXPECT_TRUE(shell.events.empty());
  shell.window_exists = true;
  push_status(shell, order, snapshot);
  ASSERT_EQ(shell.events.size(), 1u);
  EXPECT_EQ(shell.events[0].first, "macro-status");
  EXPECT_EQ(shell.events[0].second, state_to_json(snapshot));
}

// Two threads emit at once and the older snapshot arrives last: the page keeps the newer.
TEST_F(Dispatcher, StatusOlderThanTheLastDeliveredIsDropped) {
  StatusOrder order;
  shell.window_exists = true;
  const StatusSnapshot older = make_snapshot(*state.engine);
  request_stop(*state.engine);  // a later change
  const StatusSnapshot newer = make_snapshot(*state.engine);
  shell.events.clear();
  push_status(shell, order, newer);
  push_status(shell, order, older);
  push_status(shell, order, newer);  // the same snapshot twice is delivered once
  ASSERT_EQ(shell.events.size(), 1u);
  EXPECT_EQ(shell.events[0].second, state_to_json(newer));
}

}  // namespace
}  // namespace vorla
