// The end-to-end tests' hand on the X server: real key presses through the virtual server's
// own keyboard device, and what the server holds down.
//
//   x_probe key NAME down|up        one real press or release
//   x_probe taps NAME COUNT MS      COUNT real presses and releases, MS milliseconds apart
//   x_probe held                    the held keys and buttons as JSON
//   x_probe unfocus                 takes the keyboard focus away from every window
//   x_probe close WINDOW            asks the window to close, as a window manager does
//   x_probe stay SECONDS            keeps a connection open (the server forgets held input
//                                   when its last client goes)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "linux/x_support.hpp"

int main(int argc, char** argv) {
  vorla::xtest::XDriver driver;
  if (!driver.ready() || argc < 2) {
    std::fprintf(stderr, "x_probe: no X server with a virtual keyboard, or no command\n");
    return 2;
  }
  const std::string command = argv[1];
  if (command == "key" && argc == 4) {
    driver.real_key(argv[2], std::strcmp(argv[3], "down") == 0);
  } else if (command == "taps" && argc == 5) {
    const int count = std::atoi(argv[3]);
    const auto gap = std::chrono::milliseconds(std::atoi(argv[4]));
    for (int i = 0; i < count; ++i) {
      driver.real_key(argv[2], true);
      driver.real_key(argv[2], false);
      std::this_thread::sleep_for(gap);
    }
  } else if (command == "held") {
    std::string keys;
    for (const std::string& key : driver.held_keys()) {
      keys += (keys.empty() ? "\"" : ",\"") + key + "\"";
    }
    std::printf("{\"keys\":[%s],\"buttons\":%u}\n", keys.c_str(), driver.held_buttons_mask());
  } else if (command == "unfocus") {
    XSetInputFocus(driver.display(), None, RevertToNone, CurrentTime);
    XSync(driver.display(), False);
  } else if (command == "close" && argc == 3) {
    Display* display = driver.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
  } else if (command == "stay" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
  } else {
    std::fprintf(stderr, "x_probe: unknown command\n");
    return 2;
  }
  return 0;
}
