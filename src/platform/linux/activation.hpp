#pragma once
// The second start's activation: what a window manager with focus-stealing prevention needs
// before it lets the running instance's window come to the front for a start that the user
// made elsewhere. The second start sends it with its show request; the first keeps the last
// one received until its window takes it.
//
// Its form is a startup-notification id: the launcher's own (DESKTOP_STARTUP_ID), or, without
// one, "_TIME" followed by the X server's time at the second start.

#include <cstdint>
#include <string>

namespace vorla::platform {

// The activation of this process's start, as the second instance sends it: empty when it
// has neither a launcher's id nor an X server to ask for the time.
std::string start_activation();

// Whether `text` may be an activation: 1 to 200 printable ASCII characters.
bool valid_activation(const std::string& text);

// Any thread: keeps the activation of the latest show request, replacing an older one.
void keep_show_activation(std::string activation);
// Takes the kept activation (empty when there is none).
std::string take_show_activation();
// The kept activation, left in place.
std::string kept_show_activation();

// The X server time in an activation ("..._TIME<digits>..."); 0 when it carries none.
std::uint32_t activation_time(const std::string& activation);
// Whether the activation is a launcher's id rather than one made only to carry a time.
bool is_launcher_id(const std::string& activation);

}  // namespace vorla::platform
