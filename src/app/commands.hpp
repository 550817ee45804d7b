#pragma once
// The commands behind the page: the page calls one by name with a JSON object of named
// arguments and receives a JSON value or one rejection text.

#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/shell_port.hpp"
#include "engine/plan.hpp"
#include "platform/links.hpp"
#include "platform/startup.hpp"

namespace vorla {

struct CommandResult {
  bool ok = true;
  std::string payload;  // success: the compact JSON value; rejection: the message

  static CommandResult value(std::string json) { return {true, std::move(json)}; }
  static CommandResult null() { return {true, "null"}; }
  static CommandResult reject(std::string message) { return {false, std::move(message)}; }
};

// Everything a command may reach. `state` is null until setup has registered it.
struct CommandContext {
  AppState* state = nullptr;
  ShellPort& shell;
  platform::StartupRegistration& startup;
  platform::LinkOpener& links;
};

// Runs one command to completion on the calling (main) thread. `arguments` is the JSON text
// of the call's argument object.
CommandResult dispatch_command(CommandContext& context, std::string_view name,
                               std::string_view arguments);

// {"events":[{"at":..,"key":..,"down":..,"label":..}],"durationMs":..}
std::string timeline_to_json(const Timeline& timeline);

// Changes one preference: the system's entry first (launchOnStartup), then the file, then
// memory, all under the preferences lock. Errors: "Unknown preference.", the start-up
// entry's or the file's error text; nothing in memory changes on failure.
Status set_pref(AppState& state, platform::StartupRegistration& startup, const std::string& key,
                bool value);

// The title bar's buttons, on the window that sent the command. Minimise goes to the tray
// (hidden, or destroyed in the low-memory mode) only while the tray icon is shown.
Status win_minimize(AppState& state, ShellPort& shell);
Status win_maximize(ShellPort& shell);

}  // namespace vorla
