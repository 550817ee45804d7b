#pragma once
// What the press benchmarks share: the real key press (Xvfb's own keyboard device) and the
// observer of the synthetic output that the X server sees, the round of one press, the
// floor client, and the figures printed.
//
// The floor client is the least a program can do for a press: one thread with an XInput 2
// raw-event connection that answers its trigger with the same first output as the drag
// macro (one wheel notch, XTest and XSync), and nothing else.

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#undef Status

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "linux/x_support.hpp"

namespace vorla::bench {

using namespace std::chrono_literals;

// The pause after each press round: longer than the drag cool-down (15 ms), and the same
// for every program measured, so each press finds the processors equally idle.
inline constexpr auto ROUND_GAP = 20ms;

struct Figures {
  double p50 = 0.0;
  double p99 = 0.0;
  double max = 0.0;
  std::size_t runs = 0;
};

inline Figures summarise(std::vector<double> micros) {
  Figures figures;
  if (micros.empty()) return figures;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
  };
  figures.p50 = at(0.50);
  figures.p99 = at(0.99);
  figures.max = micros.back();
  figures.runs = micros.size();
  return figures;
}

inline void print_figures(const char* name, const Figures& figures) {
  std::printf("%s p50_us=%.1f p99_us=%.1f max_us=%.1f runs=%zu\n", name, figures.p50, figures.p99,
              figures.max, figures.runs);
}

// One press of `trigger`: the time from the press to the first synthetic output the server
// sees, or nothing when none came. `held` outputs are awaited before the release and
// `total` after it; `settle` then waits until the program under test is idle again.
inline std::optional<double> press_round(xtest::XDriver& driver, xtest::OutputObserver& observer,
                                         std::string_view trigger, std::size_t held,
                                         std::size_t total, const std::function<void()>& settle) {
  observer.clear();
  const auto pressed = std::chrono::steady_clock::now();
  driver.real_key(trigger, true);
  const auto seen = observer.wait_for(1, 2s);
  std::optional<double> micros;
  if (!seen.empty()) {
    micros = std::chrono::duration<double, std::micro>(seen.front().at - pressed).count();
  }
  observer.wait_for(held, 2s);
  driver.real_key(trigger, false);
  observer.wait_for(total, 2s);
  if (settle) settle();
  std::this_thread::sleep_for(ROUND_GAP);
  return micros;
}

// The floor: a press of its trigger key, then one wheel notch down through XTest, on one
// thread and one X connection.
class FloorClient {
 public:
  explicit FloorClient(std::string_view trigger) : keycode_(xtest::keycode_for(trigger)) {
    display_ = XOpenDisplay(nullptr);
    quit_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (display_ == nullptr || quit_fd_ < 0 || keycode_ == 0) return;
    int event = 0, error = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)) return;
    int major = 2, minor = 2;
    if (XIQueryVersion(display_, &major, &minor) != Success) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask = {XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
    ready_ = true;
    thread_ = std::thread([this] { loop(); });
  }
  ~FloorClient() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!write(quit_fd_, &one, sizeof one);
      thread_.join();
    }
    if (quit_fd_ >= 0) close(quit_fd_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  FloorClient(const FloorClient&) = delete;
  FloorClient& operator=(const FloorClient&) = delete;

  bool ready() const { return ready_; }

 private:
  void loop() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {quit_fd_, POLLIN, 0}};
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
    }
  }

  void handle(XEvent& event) {
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != opcode_) return;
    if (!XGetEventData(display_, &cookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    const bool trigger =
        cookie.evtype == XI_RawKeyPress && static_cast<unsigned>(raw->detail) == keycode_;
    XFreeEventData(display_, &cookie);
    if (!trigger) return;
    XTestFakeButtonEvent(display_, 5, True, CurrentTime);
    XSync(display_, False);
    XTestFakeButtonEvent(display_, 5, False, CurrentTime);
    XSync(display_, False);
  }

  unsigned keycode_ = 0;
  Display* display_ = nullptr;
  int quit_fd_ = -1;
  int opcode_ = 0;
  bool ready_ = false;
  std::thread thread_;
};

// The floor's trigger: a key that the engine's default settings leave alone.
inline constexpr std::string_view FLOOR_TRIGGER = "g";

// One press round of the floor client: the notch's press and release.
inline std::optional<double> floor_round(xtest::XDriver& driver, xtest::OutputObserver& observer) {
  return press_round(driver, observer, FLOOR_TRIGGER, 2, 2, {});
}

}  // namespace vorla::bench
