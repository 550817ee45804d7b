#pragma once
// How the low-level hooks name what they see. Kept apart from the hooks so the rules can
// be checked without real input.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorla::platform {

// A keyboard event by its virtual-key code, scan code and hook flags: "numlock" for the
// Num Lock virtual key whatever its scan code says, otherwise the key table's name for
// the scan code and the extended flag. Empty for keys without a name.
std::optional<std::string_view> keyboard_event_name(std::uint32_t vk_code, std::uint32_t scan_code,
                                                    std::uint32_t flags);

// "mouse4" or "mouse5" for the X button in the high word of the hook's mouse data.
std::optional<std::string_view> xbutton_name(std::uint32_t mouse_data);

}  // namespace vorla::platform
