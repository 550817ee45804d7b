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
//   x_probe wm                      the running window manager's name, or nothing
//   x_probe window TITLE SECONDS    a plain mapped window of another program, kept open
//   x_probe state WINDOW            the window's state as the window manager sees it (JSON):
//                                   its frame's place and size, mapped or not, WM_STATE,
//                                   the initial state of WM_HINTS, _NET_WM_STATE, user time
//   x_probe desktop                 the active window and the stacking order, bottom first
//                                   (JSON, from the window manager's root properties)
//   x_probe time                    the X server's time now (milliseconds)
//   x_probe resize WINDOW W H       asks for this inner size, as a program or a user would
//   x_probe maximize WINDOW on|off  asks the window manager to maximise or restore it

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <vector>

#include "linux/x_support.hpp"

namespace {

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// A property of 32-bit items (windows, atoms, cardinals), empty when absent.
std::vector<unsigned long> long_property(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, atom(display, name), 0, 4096, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

std::string text_property(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, atom(display, name), 0, 1024, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

std::string window_list(const std::vector<unsigned long>& windows) {
  std::string list;
  for (unsigned long window : windows) {
    list += (list.empty() ? "" : ",") + std::to_string(window);
  }
  return "[" + list + "]";
}

// The outermost ancestor below the root: the window manager's frame, or the window itself.
Window frame_of(Display* display, Window window) {
  for (;;) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) return window;
    window = parent;
  }
}

// The server's time: the time stamp of a change to a property of a window of our own.
unsigned long server_time(Display* display) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0,
                                            0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const unsigned char none = 0;
  XChangeProperty(display, window, atom(display, "_VORLA_PROBE_TIME"), XA_STRING, 8,
                  PropModeReplace, &none, 0);
  XEvent event{};
  XWindowEvent(display, window, PropertyChangeMask, &event);
  XDestroyWindow(display, window);
  XSync(display, False);
  return event.xproperty.time;
}

}  // namespace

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
  } else if (command == "maximize" && argc == 4) {
    // As a window manager's own maximise (or restore) does it: a request to the manager.
    Display* display = driver.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    event.xclient.message_type = atom(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = std::strcmp(argv[3], "on") == 0 ? 1 : 0;  // add or remove
    event.xclient.data.l[1] = static_cast<long>(atom(display, "_NET_WM_STATE_MAXIMIZED_VERT"));
    event.xclient.data.l[2] = static_cast<long>(atom(display, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
  } else if (command == "stay" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
  } else if (command == "wm") {
    Display* display = driver.display();
    const auto check = long_property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    if (!check.empty()) {
      const auto confirmed = long_property(display, check.front(), "_NET_SUPPORTING_WM_CHECK");
      if (!confirmed.empty() && confirmed.front() == check.front()) {
        std::printf("%s\n", text_property(display, check.front(), "_NET_WM_NAME").c_str());
      }
    }
  } else if (command == "window" && argc == 4) {
    Display* display = driver.display();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400,
                                              300, 0, 0, 0xffffff);
    XStoreName(display, window, argv[2]);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
    // Started by the user just now, as a launcher would say: the window manager lets it in
    // front with the focus.
    const long now = static_cast<long>(server_time(display));
    XChangeProperty(display, window, atom(display, "_NET_WM_USER_TIME"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&now), 1);
    XSelectInput(display, window, ButtonPressMask | KeyPressMask);
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
  } else if (command == "state" && argc == 3) {
    Display* display = driver.display();
    const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
      std::fprintf(stderr, "x_probe: no such window\n");
      return 2;
    }
    const Window frame = frame_of(display, window);
    XWindowAttributes outer{};
    XGetWindowAttributes(display, frame, &outer);
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const auto wm_state = long_property(display, window, "WM_STATE");
    std::string states;
    for (unsigned long state : long_property(display, window, "_NET_WM_STATE")) {
      char* name = XGetAtomName(display, static_cast<Atom>(state));
      states += std::string(states.empty() ? "\"" : ",\"") + (name != nullptr ? name : "") + "\"";
      if (name != nullptr) XFree(name);
    }
    XWMHints* hints = XGetWMHints(display, window);
    const bool initially_iconic =
        hints != nullptr && (hints->flags & StateHint) != 0 && hints->initial_state == IconicState;
    if (hints != nullptr) XFree(hints);
    // The user time is on the window or on the one named by _NET_WM_USER_TIME_WINDOW.
    auto user_time = long_property(display, window, "_NET_WM_USER_TIME");
    const auto time_window = long_property(display, window, "_NET_WM_USER_TIME_WINDOW");
    if (!time_window.empty()) {
      const auto kept = long_property(display, static_cast<Window>(time_window.front()),
                                      "_NET_WM_USER_TIME");
      if (!kept.empty()) user_time = kept;
    }
    std::printf(
        "{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"frame\":%lu,"
        "\"frameX\":%d,\"frameY\":%d,\"viewable\":%s,\"wmState\":%ld,"
        "\"initiallyIconic\":%s,\"netWmState\":[%s],\"userTime\":%ld}\n",
        x, y, attributes.width, attributes.height, frame, outer.x, outer.y,
        attributes.map_state == IsViewable ? "true" : "false",
        wm_state.empty() ? -1L : static_cast<long>(wm_state.front()),
        initially_iconic ? "true" : "false", states.c_str(),
        user_time.empty() ? -1L : static_cast<long>(user_time.front()));
  } else if (command == "desktop") {
    Display* display = driver.display();
    const Window root = DefaultRootWindow(display);
    const auto active = long_property(display, root, "_NET_ACTIVE_WINDOW");
    std::printf("{\"active\":%lu,\"stacking\":%s}\n", active.empty() ? 0UL : active.front(),
                window_list(long_property(display, root, "_NET_CLIENT_LIST_STACKING")).c_str());
  } else if (command == "time") {
    std::printf("%lu\n", server_time(driver.display()));
  } else if (command == "resize" && argc == 5) {
    Display* display = driver.display();
    const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XResizeWindow(display, window, static_cast<unsigned>(std::atoi(argv[3])),
                  static_cast<unsigned>(std::atoi(argv[4])));
    XSync(display, False);
  } else {
    std::fprintf(stderr, "x_probe: unknown command\n");
    return 2;
  }
  return 0;
}
