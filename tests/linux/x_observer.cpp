#include "linux/x_observer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

namespace vorla::testing {

struct XObserver::Impl {
  Display* display = nullptr;
  int xi_opcode = 0;
};

XObserver::XObserver() : impl_(std::make_unique<Impl>()) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int event = 0, error = 0, major = 2, minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &impl_->xi_opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  impl_->display = display;
}

XObserver::~XObserver() {
  if (impl_->display != nullptr) XCloseDisplay(impl_->display);
}

bool XObserver::ok() const {
  return impl_->display != nullptr;
}

std::optional<RawInput> XObserver::next(std::chrono::milliseconds timeout) {
  Display* display = impl_->display;
  if (display == nullptr) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != impl_->xi_opcode ||
          !XGetEventData(display, cookie)) {
        continue;
      }
      std::optional<RawInput> raw;
      const auto* data = static_cast<const XIRawEvent*>(cookie->data);
      switch (cookie->evtype) {
        case XI_RawKeyPress:
          raw = RawInput{RawInput::Type::KeyDown, static_cast<unsigned>(data->detail)};
          break;
        case XI_RawKeyRelease:
          raw = RawInput{RawInput::Type::KeyUp, static_cast<unsigned>(data->detail)};
          break;
        case XI_RawButtonPress:
          raw = RawInput{RawInput::Type::ButtonDown, static_cast<unsigned>(data->detail)};
          break;
        case XI_RawButtonRelease:
          raw = RawInput{RawInput::Type::ButtonUp, static_cast<unsigned>(data->detail)};
          break;
        default:
          break;
      }
      XFreeEventData(display, cookie);
      if (raw) return raw;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{ConnectionNumber(display), POLLIN, 0};
    poll(&entry, 1, static_cast<int>(left.count()));
  }
}

std::vector<RawInput> XObserver::collect(std::size_t count, std::chrono::milliseconds quiet) {
  std::vector<RawInput> events;
  while (events.size() < count) {
    auto event = next(quiet);
    if (!event) break;
    events.push_back(*event);
  }
  return events;
}

void XObserver::drain() {
  if (impl_->display == nullptr) return;
  XSync(impl_->display, False);
  while (next(std::chrono::milliseconds(0))) {
  }
}

}  // namespace vorla::testing
