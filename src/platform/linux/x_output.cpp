#include "platform/linux/x_output.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/linux/x_connections.hpp"

namespace vorla::platform::xtest {
namespace {

struct Connection {
  Display* display = nullptr;
  ~Connection() {
    if (display == nullptr) return;
    std::lock_guard lock(x11::connection_lock());
    XCloseDisplay(display);
  }
};

thread_local Connection t_connection;
// A short-lived connection of this thread that is not its output connection.
thread_local Display* t_other_connection = nullptr;
// Set by the error handler when the server rejects a request on this thread's connection.
thread_local bool t_rejected = false;
// Set by the I/O error handler when this thread's connection broke (the X server ended).
thread_local bool t_lost = false;
// True while a handler of this module passes an error on, so that a handler which in turn
// passes it back here cannot loop.
thread_local bool t_passing_on = false;

std::atomic<XErrorHandler> g_previous_handler{nullptr};
std::atomic<XIOErrorHandler> g_previous_io_handler{nullptr};

bool own_connection(Display* display) {
  return display != nullptr &&
         (display == t_connection.display || display == t_other_connection);
}

// Xlib's default handler ends the process. Errors on an output connection are recorded
// instead (the handler runs on the thread whose XSync received them); others go on to
// whatever handler was installed before.
int on_x_error(Display* display, XErrorEvent* event) {
  if (own_connection(display)) {
    t_rejected = true;
    return 0;
  }
  const XErrorHandler previous = g_previous_handler.load();
  if (previous == nullptr || t_passing_on) return 0;
  t_passing_on = true;
  const int result = previous(display, event);
  t_passing_on = false;
  return result;
}

// A connection that broke. Xlib's default handler ends the process; for an output connection
// the loss is recorded instead, and the connection's exit handler (on_connection_lost) returns,
// so Xlib carries on with that connection marked broken. Other connections go on to whatever
// handler was installed before.
int on_x_io_error(Display* display) {
  if (own_connection(display)) {
    t_lost = true;
    return 0;
  }
  const XIOErrorHandler previous = g_previous_io_handler.load();
  if (previous == nullptr || t_passing_on) return 0;
  t_passing_on = true;
  const int result = previous(display);
  t_passing_on = false;
  return result;
}

void on_connection_lost(Display*, void*) {}

// Puts this module's handlers in front of those set now: a toolkit opening its own display
// may have replaced them since the last connection of this module was opened. Called under
// the connection lock.
void install_handlers() {
  const XErrorHandler previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) g_previous_handler.store(previous);
  const XIOErrorHandler previous_io = XSetIOErrorHandler(on_x_io_error);
  if (previous_io != on_x_io_error) g_previous_io_handler.store(previous_io);
}

// Opens a connection into `slot` (one of this thread's two), whose errors and loss are
// this module's to handle from its first request on. Leaves the slot null without an X
// server or XTest. Called under the connection lock.
void open_connection(Display*& slot) {
  install_handlers();
  slot = XOpenDisplay(nullptr);
  if (slot == nullptr) return;
  XSetIOErrorExitHandler(slot, on_connection_lost, nullptr);
  t_lost = false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(slot, &event_base, &error_base, &major, &minor) || t_lost) {
    XCloseDisplay(slot);
    slot = nullptr;
  }
}

Display* connection() {
  if (t_connection.display != nullptr) return t_connection.display;
  std::lock_guard lock(x11::connection_lock());
  open_connection(t_connection.display);
  return t_connection.display;
}

// After the X server went away: the broken connection is closed, and the next event opens a
// new one.
void drop_connection() {
  std::lock_guard lock(x11::connection_lock());
  XCloseDisplay(t_connection.display);
  t_connection.display = nullptr;
}

template <typename Send>
bool send(Send&& fake_event) {
  Display* display = connection();
  if (display == nullptr) return false;
  t_rejected = false;
  t_lost = false;
  const bool queued = fake_event(display) != 0;
  XSync(display, False);
  if (t_lost) {
    drop_connection();
    return false;
  }
  return queued && !t_rejected;
}

// The names the X server gives the XTest devices of its core keyboard and pointer, through
// which every XTest event of every client goes.
constexpr const char* XTEST_KEYBOARD = "Virtual core XTEST keyboard";
constexpr const char* XTEST_POINTER = "Virtual core XTEST pointer";

// Adds each number whose bit is set in the state's 32-byte mask, from `first` on.
void add_set_bits(const char (&mask)[32], unsigned first, std::vector<unsigned>& numbers) {
  for (unsigned number = first; number < 256; ++number) {
    if ((static_cast<unsigned char>(mask[number / 8]) >> (number % 8)) & 1U) {
      numbers.push_back(number);
    }
  }
}

// The key codes and buttons one input device holds down.
void add_held(Display* display, XID device_id, std::vector<unsigned>& keys,
              std::vector<unsigned>& buttons) {
  XDevice* device = XOpenDevice(display, device_id);
  if (device == nullptr) return;
  if (XDeviceState* state = XQueryDeviceState(display, device)) {
    auto* entry = reinterpret_cast<char*>(state->data);
    for (int i = 0; i < state->num_classes; ++i) {
      const auto* input_class = reinterpret_cast<XInputClass*>(entry);
      if (input_class->c_class == KeyClass) {
        add_set_bits(reinterpret_cast<XKeyState*>(entry)->keys, 8, keys);
      } else if (input_class->c_class == ButtonClass) {
        add_set_bits(reinterpret_cast<XButtonState*>(entry)->buttons, 1, buttons);
      }
      if (input_class->length == 0) break;
      entry += input_class->length;
    }
    XFreeDeviceState(state);
  }
  XCloseDevice(display, device);
}

}  // namespace

bool release_held() {
  std::lock_guard lock(x11::connection_lock());
  open_connection(t_other_connection);
  Display* display = t_other_connection;
  if (display == nullptr) return false;
  t_rejected = false;
  t_lost = false;
  bool released = false;
  int opcode = 0, event_base = 0, error_base = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base)) {
    std::vector<unsigned> keys, buttons;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    for (int i = 0; i < count; ++i) {
      const char* name = devices[i].name != nullptr ? devices[i].name : "";
      if (std::strcmp(name, XTEST_KEYBOARD) == 0 || std::strcmp(name, XTEST_POINTER) == 0) {
        add_held(display, devices[i].id, keys, buttons);
      }
    }
    if (devices != nullptr) XFreeDeviceList(devices);
    // XTest events go out through these same devices, so a release reaches only them.
    for (const unsigned key : keys) XTestFakeKeyEvent(display, key, False, CurrentTime);
    for (const unsigned button : buttons) XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    released = !t_rejected && !t_lost;
  }
  XCloseDisplay(display);
  t_other_connection = nullptr;
  return released;
}

bool send_key(unsigned x_keycode, bool down) {
  return send([&](Display* display) {
    return XTestFakeKeyEvent(display, x_keycode, down ? True : False, CurrentTime);
  });
}

bool send_button(unsigned x_button, bool down) {
  return send([&](Display* display) {
    return XTestFakeButtonEvent(display, x_button, down ? True : False, CurrentTime);
  });
}

}  // namespace vorla::platform::xtest
