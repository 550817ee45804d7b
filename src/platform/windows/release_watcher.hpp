#pragma once
// Windows keeps a key or button that a program pressed through SendInput down after that
// program is gone, until a real press and release of it. A watcher process, the same
// executable started with a switch, waits for the program's end, however it comes, and then
// releases the outputs that the program still held, and only those.

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace vorla::platform {

// The switch that makes the executable the watcher; the program's process handle and the
// handle of the shared record of held outputs follow it, both inherited.
inline constexpr char RELEASE_WATCHER_SWITCH[] = "--release-watcher";

// Starts this executable as the watcher of this process and shares the record of held
// outputs with it. Call it once, before any output is sent. False when it could not be
// started (then nothing is recorded).
bool start_release_watcher();

// For arguments that start with the switch: waits for the program's end, releases what it
// held and gives the exit code (0, or 1 when the handles it was given are of no use; 1 with
// a line on standard error when they are not exactly two). Nothing for any other arguments.
std::optional<int> run_release_watcher(const std::vector<std::string>& arguments);

// Keeps the record of held outputs up to date around one SendInput of the program: a press
// is recorded before it is sent, a release is struck after it went out. A kill between
// recording a press and sending it makes the watcher release something the program never
// pressed, which releases that key or button if the user holds it at that moment; the other
// order would risk a press that nobody ever releases, which is worse. Wheel notches hold
// nothing. Without a started watcher this does nothing.
void note_output_before_send(const SyntheticInput& input);
void note_output_sent(const SyntheticInput& input);

}  // namespace vorla::platform
