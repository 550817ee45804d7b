#include "config/config_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/config.hpp"
#include "config/config_json.hpp"

namespace vorla {
namespace {

using Json = nlohmann::json;

Result<Config> read_text(const std::string& text) {
  Json value = Json::parse(text);
  return config_from_value(value);
}

struct Case {
  const char* doc;
  std::function<void(Config&)> change;  // from the defaults to the expected Config
  const char* message = nullptr;        // or the exact failure text
};

Case ok(
    const char* doc, std::function<void(Config&)> change = [](Config&) {}) {
  return Case{doc, std::move(change), nullptr};
}
Case fails(const char* doc, const char* message) {
  return Case{doc, nullptr, message};
}

void check(const Case& c) {
  SCOPED_TRACE(c.doc);
  const Result<Config> got = read_text(c.doc);
  if (c.message != nullptr) {
    ASSERT_FALSE(got.ok()) << config_to_string(got.value());
    EXPECT_EQ(got.error(), c.message);
    EXPECT_NO_THROW(Json(got.error()).dump());  // a message is always valid UTF-8
    return;
  }
  ASSERT_TRUE(got.ok()) << got.error();
  Config expected = default_config();
  c.change(expected);
  EXPECT_EQ(config_to_string(got.value()), config_to_string(expected));
}

constexpr const char* TOGGLE = "Choose a supported toggle key other than Escape.";
constexpr const char* METHODS = "Choose a supported confirm method and scroll direction.";
constexpr const char* VERSION = "Unsupported macro settings version.";

TEST(ConfigReader, ShapesDefaultsAndMigration) {
  const Case cases[] = {
      ok("{}"),
      ok("[]"),
      ok(R"({"Version": "x", "other": null, "DRAG": 1})"),
      ok(R"({"version": 2, "double": {"repeatWhileHeld": true, "extra": null}})",
         [](Config& c) { c.doubleEdit.repeatWhileHeld = true; }),
      fails(R"({"version": 1})", VERSION),
      fails(R"({"version": 3})", VERSION),
      fails(R"({"version": 4294967296})",
            "Invalid macro settings: version: invalid value: integer 4294967296, expected an "
            "unsigned 32-bit integer"),
      // The old layout: the drag block at the top with the toggle key beside it.
      ok(R"({"triggerKey": " G ", "toggleKey": "Ins", "delayMs": 8, "selectedMode": "double",
             "double": {"triggerKey": "x"}, "unknown": 1})",
         [](Config& c) {
           c.drag.triggerKey = "g";
           c.drag.delayMs = 8;
         }),
      ok(R"({"triggerKey": "g", "scrollDir": "up"})",
         [](Config& c) {
           c.drag.triggerKey = "g";
           c.drag.scrollDir = "up";
         }),
      fails(R"({"triggerKey": null, "toggleKey": "home"})",
            "Invalid macro settings: drag.triggerKey: invalid type: null, expected a string"),
      fails(R"({"triggerKey": "g", "toggleKey": 5})",
            "Invalid macro settings: toggleKey: invalid type: integer 5, expected a string"),
      fails(R"({"version": null, "triggerKey": "g"})",
            "Invalid macro settings: version: invalid type: null, expected an unsigned 32-bit "
            "integer"),
      // The array form.
      ok(R"([2, "double"])", [](Config& c) { c.selectedMode = Mode::Double; }),
      ok(R"([2, "drag", "home", ["g", "right", "up", 5, 6]])",
         [](Config& c) {
           c.toggleKey = "home";
           c.drag = Drag{"g", "right", "up", 5, 6};
         }),
      fails(R"([2, "drag", "insert", {}, {}, 6])",
            "Invalid macro settings: invalid length 6, expected struct Config with at most 5 "
            "elements"),
      fails(R"({"drag": ["g", "right", "up", 5, 6, 7]})",
            "Invalid macro settings: drag: invalid length 6, expected struct Drag with at most 5 "
            "elements"),
      fails("[1]", VERSION),
      // Modes.
      ok(R"({"selectedMode": {"drag": null}})"),
      ok(R"({"selectedMode": {"double": null}})", [](Config& c) { c.selectedMode = Mode::Double; }),
      fails(
          R"({"selectedMode": "Drag"})",
          R"(Invalid macro settings: selectedMode: unknown mode "Drag", expected "drag" or "double")"),
      fails(R"({"selectedMode": {}})",
            "Invalid macro settings: selectedMode: invalid value: object with 0 members, expected "
            R"(one member named "drag" or "double")"),
      fails(R"({"selectedMode": {"drag": null, "double": null}})",
            "Invalid macro settings: selectedMode: invalid value: object with 2 members, expected "
            R"(one member named "drag" or "double")"),
      fails(R"({"selectedMode": {"double": 1}})",
            "Invalid macro settings: selectedMode: double: invalid type: integer 1, expected null"),
      fails(
          R"({"selectedMode": null})",
          R"(Invalid macro settings: selectedMode: invalid type: null, expected "drag" or "double")"),
      // Wrong kinds.
      fails("null", "Invalid macro settings: invalid type: null, expected struct Config"),
      fails("5", "Invalid macro settings: invalid type: integer 5, expected struct Config"),
      fails(R"("x")",
            R"(Invalid macro settings: invalid type: string "x", expected struct Config)"),
      fails(R"({"drag": null})",
            "Invalid macro settings: drag: invalid type: null, expected struct Drag"),
      fails(R"({"double": true})",
            "Invalid macro settings: double: invalid type: boolean true, expected struct Double"),
      fails(R"({"drag": {"delayMs": -1}})",
            "Invalid macro settings: drag.delayMs: invalid type: integer -1, expected a whole "
            "number of milliseconds (unsigned integer)"),
      fails(R"({"drag": {"delayMs": 4.5}})",
            "Invalid macro settings: drag.delayMs: invalid type: floating-point number 4.5, "
            "expected a whole number of milliseconds (unsigned integer)"),
      fails(R"({"drag": {"delayMs": "4"}})",
            "Invalid macro settings: drag.delayMs: invalid type: string \"4\", expected a whole "
            "number of milliseconds (unsigned integer)"),
      fails(R"({"drag": {"delayMs": 4.0}})",
            "Invalid macro settings: drag.delayMs: invalid type: floating-point number 4.0, "
            "expected a whole number of milliseconds (unsigned integer)"),
      fails(R"({"double": {"cooldownMs": 1e2}})",
            "Invalid macro settings: double.cooldownMs: invalid type: floating-point number "
            "100.0, expected a whole number of milliseconds (unsigned integer)"),
      fails(R"({"double": {"keyHoldMs": 18446744073709551616}})",
            "Invalid macro settings: double.keyHoldMs: invalid type: floating-point number "
            "1.8446744073709552e+19, expected a whole number of milliseconds (unsigned integer)"),
      fails(R"({"double": {"repeatWhileHeld": 1}})",
            "Invalid macro settings: double.repeatWhileHeld: invalid type: integer 1, expected a "
            "boolean"),
      fails(R"({"toggleKey": null})",
            "Invalid macro settings: toggleKey: invalid type: null, expected a string"),
      // The first wrong member in ascending key order is the one reported.
      fails(R"({"toggleKey": 1, "double": null, "version": "2"})",
            "Invalid macro settings: double: invalid type: null, expected struct Double"),
      fails(R"({"drag": {"settleMs": null, "dragKey": 1}})",
            "Invalid macro settings: drag.dragKey: invalid type: integer 1, expected a string"),
  };
  for (const Case& c : cases) check(c);
}

TEST(ConfigReader, KeyNamesAndValidation) {
  const Case cases[] = {
      // Toggle key.
      fails(R"({"toggleKey": " ESC "})", TOGGLE),
      fails(R"({"toggleKey": "escape"})", TOGGLE),
      fails(R"({"toggleKey": "left"})", TOGGLE),
      fails(R"({"toggleKey": ""})", TOGGLE),
      ok(R"({"toggleKey": "mouse4"})", [](Config& c) { c.toggleKey = "mouse4"; }),
      ok(R"({"toggleKey": "\u00a0Home\u3000", "drag": {"triggerKey": "\u212a", "dragKey": "RIGHT"}})",
         [](Config& c) {
           c.toggleKey = "home";
           c.drag.triggerKey = "k";  // KELVIN SIGN lower-cases to a plain k
           c.drag.dragKey = "right";
         }),
      // Triggers.
      fails(R"({"drag": {"triggerKey": "insert"}})",
            "Drag: trigger must be supported and differ from the toggle and Escape keys."),
      fails(R"({"drag": {"triggerKey": "Esc"}})",
            "Drag: trigger must be supported and differ from the toggle and Escape keys."),
      fails(R"({"drag": {"triggerKey": "middle"}})",
            "Drag: trigger must be supported and differ from the toggle and Escape keys."),
      fails(R"({"double": {"triggerKey": "Ins"}})",
            "Double Edit: trigger must be supported and differ from the toggle and Escape keys."),
      ok(R"({"double": {"triggerKey": "f", "editKey": "g", "confirmKey": "g"}, "drag": {"triggerKey": "F"}})",
         [](Config& c) {
           c.doubleEdit.triggerKey = "f";
           c.doubleEdit.editKey = "g";
           c.doubleEdit.confirmKey = "g";
         }),  // the two triggers may be the same
      // Outputs.
      fails(R"({"drag": {"dragKey": "mouse4"}})",
            "Drag: output must differ from its trigger, toggle and Escape keys."),
      fails(R"({"drag": {"dragKey": "f"}})",
            "Drag: output must differ from its trigger, toggle and Escape keys."),
      ok(R"({"drag": {"dragKey": "Center"}})", [](Config& c) { c.drag.dragKey = "middle"; }),
      ok(R"({"drag": {"dragKey": "v"}})", [](Config& c) { c.drag.dragKey = "v"; }),
      fails(R"({"double": {"editKey": "insert"}})",
            "Double Edit: output must differ from its trigger, toggle and Escape keys."),
      fails(R"({"double": {"selectKey": "V"}})",
            "Double Edit: output must differ from its trigger, toggle and Escape keys."),
      fails(R"({"double": {"editKey": "left"}})", "Edit and selection inputs must differ."),
      // Confirm key.
      fails(R"({"double": {"confirmMode": "key", "confirmKey": "v"}})",
            "Confirm: output must differ from its trigger, toggle and Escape keys."),
      ok(R"({"double": {"confirmKey": "v"}})", [](Config& c) { c.doubleEdit.confirmKey = "v"; }),
      fails(R"({"double": {"confirmKey": "mouse5"}})", "Unsupported confirm input."),
      fails(R"({"double": {"confirmKey": "mouse5", "confirmMode": "key"}})",
            "Unsupported confirm input."),
      ok(R"({"double": {"confirmMode": "key", "confirmKey": "LEFT"}})",
         [](Config& c) {
           c.doubleEdit.confirmMode = "key";
           c.doubleEdit.confirmKey = "left";
         }),
      // Methods are compared exactly.
      fails(R"({"double": {"confirmMode": "KEY"}})", METHODS),
      fails(R"({"double": {"confirmMode": "key "}})", METHODS),
      fails(R"({"drag": {"scrollDir": "UP"}})", METHODS),
      ok(R"({"drag": {"scrollDir": "none"}})", [](Config& c) { c.drag.scrollDir = "none"; }),
      // Ranges, both bounds inclusive.
      ok(R"({"drag": {"delayMs": 500, "settleMs": 0}})",
         [](Config& c) {
           c.drag.delayMs = 500;
           c.drag.settleMs = 0;
         }),
      fails(R"({"drag": {"delayMs": 501}})", "Drag delay must be between 0 and 500 ms."),
      fails(R"({"drag": {"settleMs": 201}})", "Release cooldown must be between 0 and 200 ms."),
      fails(R"({"double": {"keyHoldMs": 0}})", "Key hold must be between 1 and 500 ms."),
      fails(R"({"double": {"selectHoldMs": 501}})", "Selection hold must be between 1 and 500 ms."),
      fails(R"({"double": {"editDelayMs": 1001}})",
            "Edit to selection must be between 0 and 1000 ms."),
      fails(R"({"double": {"confirmDelayMs": 18446744073709551615}})",
            "Confirm delay must be between 0 and 1000 ms."),
      fails(R"({"double": {"betweenEditsMs": 1001}})",
            "Between edits must be between 0 and 1000 ms."),
      fails(R"({"double": {"cooldownMs": 19}})",
            "Sequence cooldown must be between 20 and 2000 ms."),
      fails(R"({"double": {"maxLatenessMs": 101}})",
            "Lateness limit must be between 5 and 100 ms."),
      ok(R"({"double": {"cooldownMs": 2000, "maxLatenessMs": 5}})",
         [](Config& c) {
           c.doubleEdit.cooldownMs = 2000;
           c.doubleEdit.maxLatenessMs = 5;
         }),
      // Precedence between the steps.
      fails(R"({"drag": {"delayMs": 501}, "double": {"maxLatenessMs": 101}})",
            "Drag delay must be between 0 and 500 ms."),
      fails(R"({"toggleKey": "escape", "drag": {"delayMs": 501}})", TOGGLE),
      fails(R"({"version": 3, "toggleKey": "escape"})", VERSION),
      fails(R"({"double": {"editKey": "left", "confirmMode": "x"}})",
            "Edit and selection inputs must differ."),
      fails(R"({"double": {"confirmKey": "mouse5", "editKey": "left"}})",
            "Unsupported confirm input."),
  };
  for (const Case& c : cases) check(c);
}

TEST(ConfigReader, DefaultsRoundTripThroughBothForms) {
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    const Result<Config> back = read_text(config_to_string(default_config(), style));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), default_config());
  }
}

TEST(ConfigReader, ValuesBuiltInMemory) {
  // Signed integers as the JSON library stores numbers built from int.
  Json signed_ints = {{"version", 2}, {"drag", {{"delayMs", 7}}}};
  Result<Config> got = config_from_value(signed_ints);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->drag.delayMs, 7u);

  // Malformed UTF-8 never throws and never reaches a message unrepaired.
  Json bad_key = {{"toggleKey", "\xff\xfe"}};
  got = config_from_value(bad_key);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), TOGGLE);

  Json bad_mode = {{"selectedMode", "dr\xffg"}};
  got = config_from_value(bad_mode);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(),
            "Invalid macro settings: selectedMode: unknown mode \"dr\xEF\xBF\xBDg\", "
            "expected \"drag\" or \"double\"");

  Json nan_delay = {{"drag", {{"delayMs", std::numeric_limits<double>::quiet_NaN()}}}};
  got = config_from_value(nan_delay);
  ASSERT_FALSE(got.ok());
  EXPECT_NO_THROW(Json(got.error()).dump());
}

TEST(ReadMode, ReadsTheArgumentWithoutTakingIt) {
  const Json args = {{"mode", "double"}};
  const Result<Mode> mode = read_mode(args["mode"]);
  ASSERT_TRUE(mode.ok());
  EXPECT_EQ(*mode, Mode::Double);
  EXPECT_EQ(args["mode"], "double");
  EXPECT_FALSE(read_mode(Json("double ")).ok());
  EXPECT_FALSE(read_mode(Json::array({"drag"})).ok());
}

TEST(NormalizeKeyName, TrimsLowerCasesAndResolvesAliases) {
  const std::pair<const char*, const char*> cases[] = {
      {" PgUp ", "pageup"},
      {"\tControl\n", "ctrl"},
      {"LSHIFT", "shift"},
      {"esc", "escape"},
      {"escape", "escape"},
      {"escx", "escx"},
      {"e s c", "e s c"},
      {"\u2003Del\u2029", "delete"},
      {"\u00c9COLE", "\u00e9cole"},
      {"\u0130", "i\u0307"},
      {"\u03a3\u0391", "\u03c3\u03b1"},
      {"\u0410\u0401", "\u0430\u0451"},
      {"\U00010400", "\U00010428"},
      {"\u200bA", "\u200ba"},  // a zero-width space is not white space
      {"\xff A ", "\xff a"},
      {"", ""},
      {" \u3000 ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_key_name(in), out) << in;
}

TEST(CheckOutputKey, LabelsTheMessage) {
  const Config c = default_config();
  EXPECT_TRUE(check_output_key(c, "X", "left", "v").ok());
  for (const char* bad : {"v", "insert", "escape", "mouse4", "Left"}) {
    const Status s = check_output_key(c, "X", bad, "v");
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_EQ(s.error(), "X: output must differ from its trigger, toggle and Escape keys.");
  }
}

}  // namespace
}  // namespace vorla
