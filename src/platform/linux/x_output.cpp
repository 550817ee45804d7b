#include "platform/linux/x_output.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <mutex>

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
// Set by the error handler when the server rejects a request on this thread's connection.
thread_local bool t_rejected = false;

std::atomic<XErrorHandler> g_previous_handler{nullptr};
std::once_flag g_handler_once;

// Xlib's default handler ends the process. Errors on an output connection are recorded
// instead (the handler runs on the thread whose XSync received them); others go on to
// whatever handler was installed before.
int on_x_error(Display* display, XErrorEvent* event) {
  if (display == t_connection.display) {
    t_rejected = true;
    return 0;
  }
  XErrorHandler previous = g_previous_handler.load();
  return previous != nullptr ? previous(display, event) : 0;
}

Display* connection() {
  if (t_connection.display != nullptr) return t_connection.display;
  std::call_once(g_handler_once, [] { g_previous_handler.store(XSetErrorHandler(on_x_error)); });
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

}  // namespace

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
