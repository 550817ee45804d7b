#include "platform/linux/activation.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

#include "platform/linux/x_connections.hpp"

namespace vorla::platform {
namespace {

std::mutex kept_mutex;
std::string kept;

// The server's time now: the time stamp of a change to a property of a window of our own.
std::uint32_t x_server_time() {
  std::lock_guard lock(x11::connection_lock());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const unsigned char nothing = 0;
  XChangeProperty(display, window, XInternAtom(display, "_VORLA_START_TIME", False), XA_STRING,
                  8, PropModeReplace, &nothing, 0);
  XEvent event{};
  XWindowEvent(display, window, PropertyChangeMask, &event);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return static_cast<std::uint32_t>(event.xproperty.time);
}

}  // namespace

std::string start_activation() {
  const char* launcher = std::getenv("DESKTOP_STARTUP_ID");
  if (launcher != nullptr && valid_activation(launcher)) return launcher;
  const std::uint32_t time = x_server_time();
  return time != 0 ? "_TIME" + std::to_string(time) : std::string();
}

bool valid_activation(const std::string& text) {
  if (text.empty() || text.size() > 200) return false;
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

void keep_show_activation(std::string activation) {
  std::lock_guard lock(kept_mutex);
  kept = std::move(activation);
}

std::string take_show_activation() {
  std::lock_guard lock(kept_mutex);
  std::string taken = std::move(kept);
  kept.clear();
  return taken;
}

std::string kept_show_activation() {
  std::lock_guard lock(kept_mutex);
  return kept;
}

std::uint32_t activation_time(const std::string& activation) {
  const std::size_t mark = activation.rfind("_TIME");
  if (mark == std::string::npos) return 0;
  std::uint64_t time = 0;
  std::size_t digits = 0;
  for (std::size_t i = mark + 5; i < activation.size() && activation[i] >= '0' &&
                                 activation[i] <= '9' && digits < 10;
       ++i, ++digits) {
    time = time * 10 + static_cast<std::uint64_t>(activation[i] - '0');
  }
  if (digits == 0 || time > 0xffffffffULL) return 0;
  return static_cast<std::uint32_t>(time);
}

bool is_launcher_id(const std::string& activation) {
  return !activation.empty() && activation.rfind("_TIME", 0) != 0;
}

}  // namespace vorla::platform
