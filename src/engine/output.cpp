#include "engine/output.hpp"

#include "keys/keys.hpp"

namespace vorla {

using platform::MouseButton;
using platform::SyntheticInput;

Status send_one_input(platform::Platform& platform, const SyntheticInput& input) {
  return platform.send_input(input);
}

Status send_output(platform::Platform& platform, bool dry, std::string_view name, bool down) {
  if (dry) return {};
  SyntheticInput input;
  input.down = down;
  if (name == "left" || name == "right" || name == "middle") {
    input.kind = SyntheticInput::Kind::Button;
    input.button = name == "left"    ? MouseButton::Left
                   : name == "right" ? MouseButton::Right
                                     : MouseButton::Middle;
  } else {
    std::optional<ScanCode> key = find_key(name);
    if (!key) return error(UNSUPPORTED_OUTPUT_KEY);
    input.kind = SyntheticInput::Kind::Key;
    input.scan_code = key->scan_code;
    input.extended = key->extended != 0;
  }
  return send_one_input(platform, input);
}

SyntheticInput wheel_notch(bool up) {
  SyntheticInput input;
  input.kind = SyntheticInput::Kind::Wheel;
  input.wheel_delta = up ? 120 : -120;
  return input;
}

}  // namespace vorla
