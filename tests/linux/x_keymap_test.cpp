#include <gtest/gtest.h>

#include <map>
#include <string>

#include "keys/keys.hpp"
#include "platform/linux/evdev_keys.hpp"

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace vorla::platform {
namespace {

// What the X server itself calls the key code of every named key (group 1, first level,
// the usual evdev key map): a check of the whole table against an authority of its own.
TEST(XKeymap, XServerNamesEveryKeyAsItsName) {
  // Letters and digits are named by themselves.
  const std::map<std::string, std::string> keysyms = {
      {"escape", "Escape"},
      {"backspace", "BackSpace"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"capslock", "Caps_Lock"},
      {"space", "space"},
      {"f1", "F1"},
      {"f2", "F2"},
      {"f3", "F3"},
      {"f4", "F4"},
      {"f5", "F5"},
      {"f6", "F6"},
      {"f7", "F7"},
      {"f8", "F8"},
      {"f9", "F9"},
      {"f10", "F10"},
      {"f11", "F11"},
      {"f12", "F12"},
      {"insert", "Insert"},
      {"delete", "Delete"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Prior"},
      {"pagedown", "Next"},
      {"arrowleft", "Left"},
      {"arrowup", "Up"},
      {"arrowright", "Right"},
      {"arrowdown", "Down"},
      {"shift", "Shift_L"},
      {"rshift", "Shift_R"},
      {"ctrl", "Control_L"},
      {"rctrl", "Control_R"},
      {"alt", "Alt_L"},
      {"ralt", "Alt_R"},
      {"numpad0", "KP_Insert"},
      {"numpad1", "KP_End"},
      {"numpad2", "KP_Down"},
      {"numpad3", "KP_Next"},
      {"numpad4", "KP_Left"},
      {"numpad5", "KP_Begin"},
      {"numpad6", "KP_Right"},
      {"numpad7", "KP_Home"},
      {"numpad8", "KP_Up"},
      {"numpad9", "KP_Prior"},
      {"numlock", "Num_Lock"},
      {"scrolllock", "Scroll_Lock"},
      {"printscreen", "Print"},
  };
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "needs an X server (run under xvfb-run)";
  for (const KeyEntry& row : KEY_TABLE) {
    std::string want(row.name);
    if (auto it = keysyms.find(want); it != keysyms.end()) want = it->second;
    const auto evdev = evdev_for_scan(row.scan_code, row.extended != 0);
    ASSERT_TRUE(evdev) << row.name;
    const KeySym sym =
        XkbKeycodeToKeysym(display, static_cast<KeyCode>(*evdev + X_KEYCODE_OFFSET), 0, 0);
    const char* got = XKeysymToString(sym);
    EXPECT_EQ(std::string(got ? got : "(none)"), want) << row.name;
  }
  XCloseDisplay(display);
}

}  // namespace
}  // namespace vorla::platform
