#include "app/commands.hpp"

#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/json_depth.hpp"
#include "app/settings_files.hpp"
#include "app/social.hpp"
#include "config/config_json.hpp"
#include "config/config_reader.hpp"
#include "config/json_writer.hpp"
#include "engine/state_json.hpp"

namespace vorla {
namespace {

using Json = nlohmann::json;

enum class Command {
  GetState,
  GetDefaults,
  GetTimeline,
  ApplyConfig,
  ToggleMacro,
  StopMacro,
  DryRun,
  GetPrefs,
  SetPref,
  WinMinimize,
  WinMaximize,
  WinClose,
  OpenSocial,
};

struct CommandEntry {
  std::string_view name;
  Command command;
  bool uses_state;
  bool has_arguments;
};

constexpr std::array<CommandEntry, 13> COMMANDS = {{
    {"get_state", Command::GetState, true, false},
    {"get_defaults", Command::GetDefaults, false, false},
    {"get_timeline", Command::GetTimeline, false, true},
    {"apply_config", Command::ApplyConfig, true, true},
    {"toggle_macro", Command::ToggleMacro, true, true},
    {"stop_macro", Command::StopMacro, true, false},
    {"dry_run", Command::DryRun, true, false},
    {"get_prefs", Command::GetPrefs, true, false},
    {"set_pref", Command::SetPref, true, true},
    {"win_minimize", Command::WinMinimize, true, false},
    {"win_maximize", Command::WinMaximize, false, false},
    {"win_close", Command::WinClose, true, false},
    {"open_social", Command::OpenSocial, false, true},
}};

constexpr std::array<const char*, 4> PREF_KEYS = {"minimizeToTray", "startMinimized",
                                                  "launchOnStartup", "releaseUiInTray"};

// Takes the command's arguments out of the argument object; the first failure is kept.
class Arguments {
 public:
  Arguments(std::string_view command, const Json& object) : command_(command), object_(object) {}

  const Json* any(const char* key) {
    if (failure_) return nullptr;
    if (!object_.is_object()) {
      fail("Command " + std::string(command_) + ": the arguments must be a JSON object, not " +
           object_.type_name() + ".");
      return nullptr;
    }
    const auto found = object_.find(key);
    if (found == object_.end()) {
      fail("Command " + std::string(command_) + " is missing its argument \"" + key + "\".");
      return nullptr;
    }
    return &*found;
  }

  std::optional<std::string> string(const char* key) {
    const Json* value = any(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
      mistyped(key, std::string("expected a string, found ") + value->type_name() + ".");
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  std::optional<bool> boolean(const char* key) {
    const Json* value = any(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) {
      mistyped(key, std::string("expected a boolean, found ") + value->type_name() + ".");
      return std::nullopt;
    }
    return value->get<bool>();
  }

  std::optional<Mode> mode(const char* key) {
    const Json* value = any(key);
    if (value == nullptr) return std::nullopt;
    auto mode = read_mode(*value);
    if (!mode) {
      mistyped(key, mode.error());
      return std::nullopt;
    }
    return *mode;
  }

  void mistyped(const char* key, const std::string& detail) {
    fail("Command " + std::string(command_) + ": argument \"" + key + "\" is invalid: " + detail);
  }

  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void fail(std::string text) {
    if (!failure_) failure_ = std::move(text);
  }

  std::string_view command_;
  const Json& object_;
  std::optional<std::string> failure_;
};

CommandResult state_answer(Engine& engine) {
  return CommandResult::value(state_to_json(make_snapshot(engine)));
}

std::filesystem::path settings_file(const AppState& state) {
  return state.data_dir / SETTINGS_FILE_NAME;
}

CommandResult get_timeline(Json config_value) {
  auto config = config_from_value(config_value);
  if (!config) return CommandResult::reject(config.error());
  return CommandResult::value(timeline_to_json(plan_double_edit(config->doubleEdit)));
}

CommandResult apply_config(AppState& state, Json config_value) {
  auto config = config_from_value(config_value);
  if (!config) return CommandResult::reject(config.error());
  if (Status saved = write_json_file(settings_file(state), *config); !saved) {
    return CommandResult::reject(saved.error());
  }
  Engine& engine = *state.engine;
  request_stop(engine);
  replace_config(engine, std::move(*config));
  set_warning(engine, "");
  emit_status(engine);
  return state_answer(engine);
}

CommandResult toggle_macro(AppState& state, Mode mode) {
  Engine& engine = *state.engine;
  const StatusSnapshot snapshot = make_snapshot(engine);
  // While the load warning stands, the file on disk is the user's original, which failed to
  // load; it is kept until the user saves, so arming does not replace it with the defaults.
  if (snapshot.warning.empty()) {
    Config config = snapshot.config;
    config.selectedMode = mode;
    if (Status saved = write_json_file(settings_file(state), config); !saved) {
      return CommandResult::reject(saved.error());
    }
  }
  if (Status armed = arm_macro(engine, mode); !armed) return CommandResult::reject(armed.error());
  return state_answer(engine);
}

CommandResult win_close(AppState& state, ShellPort& shell) {
  state.quitting.store(true);
  shutdown_engine(*state.engine);
  shell.request_exit(0);
  return CommandResult::null();
}

CommandResult from_status(const Status& status) {
  return status ? CommandResult::null() : CommandResult::reject(status.error());
}

CommandResult run(CommandContext& context, const CommandEntry& entry, const Json& arguments) {
  AppState* state = context.state;
  Arguments args(entry.name, arguments);
  switch (entry.command) {
    case Command::GetState:
      return state_answer(*state->engine);
    case Command::GetDefaults:
      return CommandResult::value(config_to_string(default_config()));
    case Command::GetTimeline: {
      const Json* config = args.any("config");
      if (!config) break;
      return get_timeline(*config);
    }
    case Command::ApplyConfig: {
      const Json* config = args.any("config");
      if (!config) break;
      return apply_config(*state, *config);
    }
    case Command::ToggleMacro: {
      auto mode = args.mode("mode");
      if (!mode) break;
      return toggle_macro(*state, *mode);
    }
    case Command::StopMacro:
      request_stop(*state->engine);
      return state_answer(*state->engine);
    case Command::DryRun:
      if (Status started = start_dry_run(*state->engine); !started) {
        return CommandResult::reject(started.error());
      }
      return state_answer(*state->engine);
    case Command::GetPrefs:
      return CommandResult::value(prefs_to_compact_json(state->prefs.copy()));
    case Command::SetPref: {
      auto key = args.string("key");
      if (!key) break;
      auto value = args.boolean("value");
      if (!value) break;
      return from_status(set_pref(*state, context.startup, *key, *value));
    }
    case Command::WinMinimize:
      return from_status(win_minimize(*state, context.shell));
    case Command::WinMaximize:
      return from_status(win_maximize(context.shell));
    case Command::WinClose:
      return win_close(*state, context.shell);
    case Command::OpenSocial: {
      auto id = args.string("id");
      if (!id) break;
      return from_status(open_social(*id, context.links));
    }
  }
  return CommandResult::reject(args.failure().value_or("The command could not be run."));
}

}  // namespace

CommandResult dispatch_command(CommandContext& context, std::string_view name,
                               std::string_view arguments) {
  const CommandEntry* entry = nullptr;
  for (const CommandEntry& candidate : COMMANDS) {
    if (candidate.name == name) entry = &candidate;
  }
  if (entry == nullptr) {
    return CommandResult::reject("Command \"" + std::string(name) + "\" not found.");
  }
  // Deeply nested input would exhaust the stack of any recursive copy of the parsed value:
  // it is refused before it is parsed.
  if (!json_depth_within(arguments)) {
    return CommandResult::reject("Command " + std::string(name) +
                                 ": the arguments are nested deeper than " +
                                 std::to_string(MAX_JSON_DEPTH) + " levels.");
  }
  Json parsed;
  try {
    parsed = Json::parse(arguments);
  } catch (const Json::exception& failure) {
    return CommandResult::reject("Command " + std::string(name) +
                                 ": the arguments are not valid JSON: " + failure.what());
  }
  if (entry->uses_state && context.state == nullptr) {
    return CommandResult::reject("Command " + std::string(name) +
                                 " cannot run before the application has finished starting.");
  }
  return run(context, *entry, parsed);
}

std::string timeline_to_json(const Timeline& timeline) {
  json::Writer out(json::Style::Compact);
  out.begin_object().key("events").begin_array();
  for (const TimelineEvent& event : timeline.events) {
    out.begin_object()
        .key("at")
        .uint(event.at)
        .key("key")
        .string(event.key)
        .key("down")
        .boolean(event.down)
        .key("label")
        .string(event.label)
        .end_object();
  }
  out.end_array().key("durationMs").uint(timeline.durationMs).end_object();
  return out.take();
}

Status set_pref(AppState& state, platform::StartupRegistration& startup, const std::string& key,
                bool value) {
  // Held until the answer is decided: memory changes only after the system entry and the
  // file both have.
  std::lock_guard lock(state.prefs.mutex);
  Prefs updated = state.prefs.value;
  if (key == PREF_KEYS[0]) {
    updated.minimizeToTray = value;
  } else if (key == PREF_KEYS[1]) {
    updated.startMinimized = value;
  } else if (key == PREF_KEYS[2]) {
    if (Status changed = startup.set(value); !changed) return changed;
    updated.launchOnStartup = value;
  } else if (key == PREF_KEYS[3]) {
    updated.releaseUiInTray = value;
  } else {
    return error("Unknown preference.");
  }
  if (Status written = write_prefs(state.data_dir, updated); !written) return written;
  state.prefs.value = updated;
  return {};
}

Status win_minimize(AppState& state, ShellPort& shell) {
  const Prefs prefs = state.prefs.copy();
  // With no icon in a tray to come back through, going to the tray would strand the
  // program: the window is minimised instead until a tray host shows the icon.
  if (!prefs.minimizeToTray || !shell.tray_icon_shown()) return shell.minimize_window();
  if (prefs.releaseUiInTray) return shell.destroy_window();
  return shell.hide_window();
}

Status win_maximize(ShellPort& shell) {
  auto maximized = shell.window_maximized();
  if (!maximized) return error(maximized.error());
  return *maximized ? shell.unmaximize_window() : shell.maximize_window();
}

void push_status(ShellPort& shell, StatusOrder& order, const StatusSnapshot& snapshot) {
  if (!shell.main_window_exists()) return;
  std::string payload = state_to_json(snapshot);
  std::lock_guard lock(order.mutex);
  if (snapshot.sequence <= order.delivered) return;
  order.delivered = snapshot.sequence;
  shell.emit_to_main(STATUS_EVENT, std::move(payload));
}

}  // namespace vorla
