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

std::atomic<XErrorHandler> g_previous_handler{nullptr};
std::once_flag g_handler_once;

// Xlib's default handler ends the process. Errors on an output connection are recorded
// instead (the handler runs on the thread whose XSync received them); others go on to
// whatever handler was installed before.
int on_x_error(Display* display, XErrorEvent* event) {
  if (display == t_connection.display || (display != nullptr && display == t_other_connection)) {
    t_rejected = true;
    return 0;
  }
  XErrorHandler previous = g_previous_handler.load();
  return previous != nullptr ? previous(display, event) : 0;
}

void install_error_handler() {
  std::call_once(g_handler_once, [] { g_previous_handler.store(XSetErrorHandler(on_x_error)); });
}

Display* connection() {
  if (t_connection.display != nullptr) return t_connection.display;
  install_error_handler();
  std::lock_guard lock(x11::connection_lock());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  t_connection.display = display;
  return display;
}

template <typename Send>
bool send(Send&& fake_event) {
  Display* display = connection();
  if (display == nullptr) return false;
  t_rejected = false;
  const bool queued = fake_event(display) != 0;
  XSync(display, False);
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
  install_error_handler();
  std::lock_guard lock(x11::connection_lock());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  t_other_connection = display;
  t_rejected = false;
  bool released = false;
  int event_base = 0, error_base = 0, major = 0, minor = 0, opcode = 0;
  if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) &&
      XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base)) {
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
    released = !t_rejected;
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
