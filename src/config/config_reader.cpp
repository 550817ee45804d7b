#include "config/config_reader.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "config/json_writer.hpp"
#include "config/text_case.hpp"
#include "keys/keys.hpp"

namespace vorla {
namespace {

using Json = nlohmann::json;

// A reading failure: where (member keys joined by dots, empty for the value itself) and what.
struct ReadError {
  std::string path;
  std::string problem;

  std::string text() const { return path.empty() ? problem : path + ": " + problem; }
};

using MaybeError = std::optional<ReadError>;

ReadError inside(std::string_view key, ReadError e) {
  e.path = e.path.empty() ? std::string(key) : std::string(key) + "." + e.path;
  return e;
}

// A printable, valid UTF-8 excerpt of a text for a message.
std::string excerpt(const std::string& text) {
  constexpr std::size_t limit = 40;
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < limit; ++chars) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
    bool valid = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; valid && k < n; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (valid) {
      out.append(text, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for a malformed byte
      i += 1;
    }
    if (chars + 1 == limit && i < text.size()) out += "...";
  }
  std::string quoted;
  json::append_string(quoted, out);
  return quoted;
}

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean ") + (v.get<bool>() ? "true" : "false");
    case Json::value_t::number_unsigned:
      return "integer " + std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return "integer " + std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_float:
      return "floating-point number " + json::format_number(v.get<double>());
    case Json::value_t::string:
      return "string " + excerpt(v.get_ref<const std::string&>());
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "discarded value";
}

ReadError invalid_type(const Json& v, std::string_view expected) {
  return ReadError{{}, "invalid type: " + describe(v) + ", expected " + std::string(expected)};
}

// The non-negative-integer form of a number (an integer built in memory may be signed).
std::optional<std::uint64_t> as_unsigned(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

MaybeError read_text(std::string& out, const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get_ref<const std::string&>();
  return std::nullopt;
}

MaybeError read_ms(std::uint64_t& out, const Json& v) {
  const auto n = as_unsigned(v);
  if (!n) return invalid_type(v, "a whole number of milliseconds (unsigned integer)");
  out = *n;
  return std::nullopt;
}

MaybeError read_flag(bool& out, const Json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}

template <typename T>
struct Member {
  std::string_view key;
  MaybeError (*read)(T&, const Json&);
};

// A block: an object read by key (ascending key order, unknown keys skipped), or an array
// read by position; absent members keep the values `out` already holds.
template <typename T, std::size_t N>
MaybeError read_block(T& out, const Json& v, const std::array<Member<T>, N>& members,
                      std::string_view shape) {
  if (v.is_object()) {
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
      for (const Member<T>& m : members) {
        if (m.key != it.key()) continue;
        if (MaybeError e = m.read(out, *it)) return inside(m.key, std::move(*e));
        break;
      }
    }
    return std::nullopt;
  }
  if (v.is_array()) {
    std::size_t i = 0;
    for (auto it = v.cbegin(); it != v.cend() && i < N; ++it, ++i) {
      if (MaybeError e = members[i].read(out, *it)) return inside(members[i].key, std::move(*e));
    }
    if (v.size() > N) {
      return ReadError{{},
                       "invalid length " + std::to_string(v.size()) + ", expected " +
                           std::string(shape) + " with at most " + std::to_string(N) + " elements"};
    }
    return std::nullopt;
  }
  return invalid_type(v, shape);
}

const std::array<Member<Drag>, 5> DRAG_MEMBERS = {{
    {"triggerKey", [](Drag& d, const Json& v) { return read_text(d.triggerKey, v); }},
    {"dragKey", [](Drag& d, const Json& v) { return read_text(d.dragKey, v); }},
    {"scrollDir", [](Drag& d, const Json& v) { return read_text(d.scrollDir, v); }},
    {"delayMs", [](Drag& d, const Json& v) { return read_ms(d.delayMs, v); }},
    {"settleMs", [](Drag& d, const Json& v) { return read_ms(d.settleMs, v); }},
}};

const std::array<Member<Double>, 13> DOUBLE_MEMBERS = {{
    {"triggerKey", [](Double& d, const Json& v) { return read_text(d.triggerKey, v); }},
    {"editKey", [](Double& d, const Json& v) { return read_text(d.editKey, v); }},
    {"selectKey", [](Double& d, const Json& v) { return read_text(d.selectKey, v); }},
    {"confirmKey", [](Double& d, const Json& v) { return read_text(d.confirmKey, v); }},
    {"confirmMode", [](Double& d, const Json& v) { return read_text(d.confirmMode, v); }},
    {"keyHoldMs", [](Double& d, const Json& v) { return read_ms(d.keyHoldMs, v); }},
    {"editDelayMs", [](Double& d, const Json& v) { return read_ms(d.editDelayMs, v); }},
    {"selectHoldMs", [](Double& d, const Json& v) { return read_ms(d.selectHoldMs, v); }},
    {"confirmDelayMs", [](Double& d, const Json& v) { return read_ms(d.confirmDelayMs, v); }},
    {"betweenEditsMs", [](Double& d, const Json& v) { return read_ms(d.betweenEditsMs, v); }},
    {"cooldownMs", [](Double& d, const Json& v) { return read_ms(d.cooldownMs, v); }},
    {"maxLatenessMs", [](Double& d, const Json& v) { return read_ms(d.maxLatenessMs, v); }},
    {"repeatWhileHeld", [](Double& d, const Json& v) { return read_flag(d.repeatWhileHeld, v); }},
}};

constexpr std::string_view MODE_NAMES = "\"drag\" or \"double\"";

std::optional<Mode> mode_named(std::string_view name) {
  if (name == "drag") return Mode::Drag;
  if (name == "double") return Mode::Double;
  return std::nullopt;
}

std::string unknown_mode(const std::string& name) {
  return "unknown mode " + excerpt(name) + ", expected " + std::string(MODE_NAMES);
}

const std::array<Member<Config>, 5> CONFIG_MEMBERS = {{
    {"version",
     [](Config& c, const Json& v) -> MaybeError {
       const auto n = as_unsigned(v);
       if (!n) return invalid_type(v, "an unsigned 32-bit integer");
       if (*n > std::numeric_limits<std::uint32_t>::max()) {
         return ReadError{
             {}, "invalid value: " + describe(v) + ", expected an unsigned 32-bit integer"};
       }
       c.version = static_cast<std::uint32_t>(*n);
       return std::nullopt;
     }},
    {"selectedMode",
     [](Config& c, const Json& v) -> MaybeError {
       Result<Mode> mode = read_mode(v);
       if (!mode) return ReadError{{}, mode.error()};
       c.selectedMode = *mode;
       return std::nullopt;
     }},
    {"toggleKey", [](Config& c, const Json& v) { return read_text(c.toggleKey, v); }},
    {"drag",
     [](Config& c, const Json& v) { return read_block(c.drag, v, DRAG_MEMBERS, DRAG_SHAPE_NAME); }},
    {"double",
     [](Config& c, const Json& v) {
       return read_block(c.doubleEdit, v, DOUBLE_MEMBERS, DOUBLE_SHAPE_NAME);
     }},
}};

// The settings layout of version 1 was the drag block itself, plus the toggle key.
void migrate_old_layout(Json& value) {
  if (!value.is_object() || value.contains("version") || !value.contains("triggerKey")) return;
  Json toggle = value.contains("toggleKey") ? value["toggleKey"] : Json("insert");
  Json migrated = Json::object();
  migrated["version"] = 2;
  migrated["toggleKey"] = std::move(toggle);
  migrated["drag"] = std::move(value);
  value = std::move(migrated);
}

struct RangeRule {
  std::string_view label;
  std::uint64_t (*get)(const Config&);
  std::uint64_t min;
  std::uint64_t max;
};

const RangeRule RANGE_RULES[] = {
    {"Drag delay", [](const Config& c) { return c.drag.delayMs; }, 0, 500},
    {"Release cooldown", [](const Config& c) { return c.drag.settleMs; }, 0, 200},
    {"Key hold", [](const Config& c) { return c.doubleEdit.keyHoldMs; }, 1, 500},
    {"Selection hold", [](const Config& c) { return c.doubleEdit.selectHoldMs; }, 1, 500},
    {"Edit to selection", [](const Config& c) { return c.doubleEdit.editDelayMs; }, 0, 1000},
    {"Confirm delay", [](const Config& c) { return c.doubleEdit.confirmDelayMs; }, 0, 1000},
    {"Between edits", [](const Config& c) { return c.doubleEdit.betweenEditsMs; }, 0, 1000},
    {"Sequence cooldown", [](const Config& c) { return c.doubleEdit.cooldownMs; }, 20, 2000},
    {"Lateness limit", [](const Config& c) { return c.doubleEdit.maxLatenessMs; }, 5, 100},
};

bool is_confirm_mode(std::string_view mode) {
  return mode == "release" || mode == "key";
}
bool is_scroll_direction(std::string_view dir) {
  return dir == "up" || dir == "down" || dir == "none";
}

Status validate(const Config& c) {
  if (!is_trigger_name(c.toggleKey) || c.toggleKey == "escape") {
    return error("Choose a supported toggle key other than Escape.");
  }

  struct Macro {
    std::string_view label;
    const std::string& trigger;
    std::array<const std::string*, 2> outputs;
  };
  const Macro macros[] = {
      {"Drag", c.drag.triggerKey, {&c.drag.dragKey, nullptr}},
      {"Double Edit", c.doubleEdit.triggerKey, {&c.doubleEdit.editKey, &c.doubleEdit.selectKey}},
  };
  for (const Macro& m : macros) {
    if (!is_trigger_name(m.trigger) || m.trigger == c.toggleKey || m.trigger == "escape") {
      return error(std::string(m.label) +
                   ": trigger must be supported and differ from the toggle and Escape keys.");
    }
    for (const std::string* output : m.outputs) {
      if (output == nullptr) continue;
      if (Status s = check_output_key(c, m.label, *output, m.trigger); !s) return s;
    }
  }

  const Double& d = c.doubleEdit;
  if (!is_output_name(d.confirmKey)) return error("Unsupported confirm input.");
  if (d.confirmMode == "key") {
    if (Status s = check_output_key(c, "Confirm", d.confirmKey, d.triggerKey); !s) return s;
  }
  if (d.editKey == d.selectKey) return error("Edit and selection inputs must differ.");
  if (!is_confirm_mode(d.confirmMode) || !is_scroll_direction(c.drag.scrollDir)) {
    return error("Choose a supported confirm method and scroll direction.");
  }
  for (const RangeRule& rule : RANGE_RULES) {
    const std::uint64_t value = rule.get(c);
    if (value < rule.min || value > rule.max) {
      return error(std::string(rule.label) + " must be between " + std::to_string(rule.min) +
                   " and " + std::to_string(rule.max) + " ms.");
    }
  }
  return {};
}

}  // namespace

Result<Mode> read_mode(const Json& value) {
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    if (auto mode = mode_named(name)) return *mode;
    return error(unknown_mode(name));
  }
  if (value.is_object()) {
    if (value.size() != 1) {
      return error("invalid value: object with " + std::to_string(value.size()) +
                   " members, expected one member named " + std::string(MODE_NAMES));
    }
    const auto it = value.cbegin();
    const auto mode = mode_named(it.key());
    if (!mode) return error(unknown_mode(it.key()));
    if (!it->is_null()) {
      return error(it.key() + ": " + invalid_type(*it, "null").problem);
    }
    return *mode;
  }
  return error(invalid_type(value, MODE_NAMES).problem);
}

Result<Drag> read_drag_block(const Json& value) {
  Drag drag = default_drag();
  if (MaybeError e = read_block(drag, value, DRAG_MEMBERS, DRAG_SHAPE_NAME))
    return error(e->text());
  return drag;
}

Result<Double> read_double_block(const Json& value) {
  Double block = default_double();
  if (MaybeError e = read_block(block, value, DOUBLE_MEMBERS, DOUBLE_SHAPE_NAME)) {
    return error(e->text());
  }
  return block;
}

std::string normalize_key_name(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> KEY_ALIASES[] = {
      {"esc", "escape"},    {"ins", "insert"},    {"del", "delete"},    {"pgup", "pageup"},
      {"pgdn", "pagedown"}, {"caps", "capslock"}, {"lalt", "alt"},      {"lctrl", "ctrl"},
      {"control", "ctrl"},  {"lshift", "shift"},  {"center", "middle"},
  };
  std::string lower = to_lower_full(trim_white_space(name));
  for (const auto& [alias, key] : KEY_ALIASES) {
    if (lower == alias) return std::string(key);
  }
  return lower;
}

Status check_output_key(const Config& config, std::string_view label, std::string_view output,
                        std::string_view trigger) {
  if (!is_output_name(output) || output == trigger || output == config.toggleKey ||
      output == "escape") {
    return error(std::string(label) +
                 ": output must differ from its trigger, toggle and Escape keys.");
  }
  return {};
}

Result<Config> config_from_value(Json& value) {
  try {
    migrate_old_layout(value);

    Config config = default_config();
    if (MaybeError e = read_block(config, value, CONFIG_MEMBERS, CONFIG_SHAPE_NAME)) {
      return error("Invalid macro settings: " + e->text());
    }
    if (config.version != 2) return error("Unsupported macro settings version.");

    for (std::string* key : {&config.toggleKey, &config.drag.triggerKey, &config.drag.dragKey,
                             &config.doubleEdit.triggerKey, &config.doubleEdit.editKey,
                             &config.doubleEdit.selectKey, &config.doubleEdit.confirmKey}) {
      *key = normalize_key_name(*key);
    }
    if (Status s = validate(config); !s) return error(s.error());
    return config;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is not a settings problem
  } catch (const std::exception& e) {
    // Nothing above is expected to throw for any JSON value; should the JSON library still
    // refuse something, it is reported as unreadable settings rather than escaping.
    return error(std::string("Invalid macro settings: ") + e.what());
  }
}

}  // namespace vorla
