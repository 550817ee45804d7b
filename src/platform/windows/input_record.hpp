#pragma once
// The one input record that SendInput receives for a synthetic input.

#include <windows.h>

#include "platform/platform.hpp"

namespace vorla::platform {

// Keys go by scan code only (no virtual-key code), with the extended flag of E0-prefixed
// keys; mouse buttons act where the pointer stands (no movement flag); a wheel notch carries
// its delta. Every record carries SYNTHETIC_INPUT_MARKER as its extra information.
INPUT make_input_record(const SyntheticInput& input);

}  // namespace vorla::platform
