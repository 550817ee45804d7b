// Writes what the page must agree with, as the native side has it, to one JSON file that
// the page's own tests read: the get_defaults answer, the key names with the verdicts of the
// name checks, and the duration ranges that the settings validation accepts.
//
//   vorla_page_facts OUT.json

#include <cstdint>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "config/config.hpp"
#include "config/config_json.hpp"
#include "config/config_reader.hpp"
#include "keys/keys.hpp"

namespace {

using Json = nlohmann::json;
using namespace vorla;

// get_defaults needs no window, start-up entry or link opener: these refuse everything.
class NoShell : public ShellPort {
 public:
  Status minimize_window() override { return error("no window"); }
  Status hide_window() override { return error("no window"); }
  Status destroy_window() override { return error("no window"); }
  Result<bool> window_maximized() override { return error("no window"); }
  Status maximize_window() override { return error("no window"); }
  Status unmaximize_window() override { return error("no window"); }
  void request_exit(int) override {}
  bool tray_icon_shown() override { return false; }
  bool main_window_exists() override { return false; }
  void emit_to_main(std::string_view, std::string) override {}
};

class NoStartup : public platform::StartupRegistration {
 public:
  bool query() override { return false; }
  Status set(bool) override { return error("no start-up entry"); }
};

class NoLinks : public platform::LinkOpener {
 public:
  std::optional<std::int64_t> open(const std::string&) override { return std::nullopt; }
};

// Whether the default settings with one duration set to `value` pass the reading and
// validation of settings; the message when they do not.
std::optional<std::string> refusal(const char* block, const char* member, std::uint64_t value) {
  Json document = Json::parse(config_to_string(default_config()));
  document[block][member] = value;
  Result<Config> read = config_from_value(document);
  if (read) return std::nullopt;
  return read.error();
}

// The accepted range of one duration: the smallest accepted value from 0 upwards, then the
// largest by bisection below 2^32.
Json duration_range(const char* block, const char* member) {
  std::uint64_t min = 0;
  while (refusal(block, member, min) && min < 100000) ++min;
  std::uint64_t low = min;            // accepted
  std::uint64_t high = 1ull << 32;    // refused
  if (!refusal(block, member, high)) return {{"block", block}, {"member", member}, {"unbounded", true}};
  while (high - low > 1) {
    const std::uint64_t mid = low + (high - low) / 2;
    (refusal(block, member, mid) ? high : low) = mid;
  }
  const std::string message = refusal(block, member, low + 1).value_or("");
  // "{label} must be between {min} and {max} ms."
  const std::string label = message.substr(0, message.find(" must be between "));
  return {{"block", block}, {"member", member}, {"label", label}, {"min", min}, {"max", low},
          {"message", message}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vorla_page_facts OUT.json\n";
    return 2;
  }

  NoShell shell;
  NoStartup startup;
  NoLinks links;
  CommandContext context{nullptr, shell, startup, links};
  const CommandResult defaults = dispatch_command(context, "get_defaults", "{}");
  if (!defaults.ok) {
    std::cerr << "get_defaults refused: " << defaults.payload << "\n";
    return 1;
  }

  Json names = Json::array();
  Json verdicts = Json::object();
  auto judge = [&](std::string_view name) {
    verdicts[std::string(name)] = {{"trigger", is_trigger_name(name)},
                                   {"output", is_output_name(name)}};
  };
  for (const KeyEntry& entry : KEY_TABLE) {
    names.push_back(std::string(entry.name));
    judge(entry.name);
  }
  Json mouse_outputs = Json::array();
  for (std::string_view name : MOUSE_OUTPUT_NAMES) {
    mouse_outputs.push_back(std::string(name));
    judge(name);
  }
  Json mouse_triggers = Json::array();
  for (std::string_view name : MOUSE_TRIGGER_NAMES) {
    mouse_triggers.push_back(std::string(name));
    judge(name);
  }

  // Every duration of the two blocks: the whole-number members of the default document.
  Json ranges = Json::array();
  const Json document = Json::parse(config_to_string(default_config()));
  for (const char* block : {"drag", "double"}) {
    for (const auto& [member, value] : document[block].items()) {
      if (value.is_number_unsigned()) ranges.push_back(duration_range(block, member.c_str()));
    }
  }

  const Json facts = {
      {"getDefaults", defaults.payload},
      {"keyTable", names},
      {"mouseOutputNames", mouse_outputs},
      {"mouseTriggerNames", mouse_triggers},
      {"nameChecks", verdicts},
      {"durationRanges", ranges},
  };
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << facts.dump(2) << "\n";
  out.close();
  if (!out) {
    std::cerr << "could not write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
