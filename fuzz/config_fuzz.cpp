// Any parsed settings document gives a valid Config or one of the user's sentences, and
// an accepted Config reads back unchanged from its own JSON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/config_json.hpp"
#include "config/config_reader.hpp"
#include "config/json_writer.hpp"
#include "keys/keys.hpp"

namespace {

using Json = nlohmann::json;

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_known_message(const std::string& m) {
  static const char* const fixed[] = {
      "Unsupported macro settings version.",
      "Choose a supported toggle key other than Escape.",
      "Drag: trigger must be supported and differ from the toggle and Escape keys.",
      "Double Edit: trigger must be supported and differ from the toggle and Escape keys.",
      "Drag: output must differ from its trigger, toggle and Escape keys.",
      "Double Edit: output must differ from its trigger, toggle and Escape keys.",
      "Confirm: output must differ from its trigger, toggle and Escape keys.",
      "Unsupported confirm input.",
      "Edit and selection inputs must differ.",
      "Choose a supported confirm method and scroll direction.",
  };
  for (const char* f : fixed) {
    if (m == f) return true;
  }
  if (m.rfind("Invalid macro settings: ", 0) == 0) return true;
  const auto at = m.find(" must be between ");
  return at != std::string::npos && m.size() > 4 && m.compare(m.size() - 4, 4, " ms.") == 0;
}

void check_config(const vorla::Config& c) {
  require(c.version == 2);
  require(vorla::is_trigger_name(c.toggleKey) && c.toggleKey != "escape");
  require(vorla::is_trigger_name(c.drag.triggerKey));
  require(vorla::is_output_name(c.drag.dragKey));
  require(vorla::is_output_name(c.doubleEdit.editKey));
  require(vorla::is_output_name(c.doubleEdit.selectKey));
  require(vorla::is_output_name(c.doubleEdit.confirmKey));
  require(c.doubleEdit.editKey != c.doubleEdit.selectKey);
  require(c.drag.delayMs <= 500 && c.doubleEdit.maxLatenessMs >= 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    // Not JSON: still exercise the text rules on the raw bytes.
    (void)vorla::normalize_key_name(text);
    return 0;
  }

  // Whatever was parsed writes back to the same value.
  vorla::json::Writer writer(size % 2 ? vorla::json::Style::Pretty : vorla::json::Style::Compact);
  writer.value(value);
  const Json again = Json::parse(writer.text(), nullptr, false);
  require(!again.is_discarded() && again == value);

  (void)vorla::read_mode(value);
  vorla::Result<vorla::Config> config = vorla::config_from_value(value);
  if (!config.ok()) {
    require(is_known_message(config.error()));
    (void)Json(config.error()).dump();  // valid UTF-8, or this throws and the fuzzer reports it
    return 0;
  }
  check_config(config.value());
  Json written = Json::parse(vorla::config_to_string(config.value()));
  vorla::Result<vorla::Config> back = vorla::config_from_value(written);
  require(back.ok() && back.value() == config.value());
  return 0;
}
