#pragma once
// Test helpers on the X server (Xvfb): real key presses through the server's own keyboard
// device, injected input through XTest, an observer of the synthetic input that the server
// sees, and the server's view of what is held down. Shared with the benchmarks.

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#undef Status

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "keys/keys.hpp"
#include "platform/linux/evdev_keys.hpp"

namespace vorla::xtest {

inline unsigned keycode_for(std::string_view name) {
  const auto scan = find_key(name);
  if (!scan) return 0;
  const auto evdev = platform::evdev_for_scan(scan->scan_code, scan->extended != 0);
  return evdev ? *evdev + platform::X_KEYCODE_OFFSET : 0;
}

inline std::string name_for_keycode(unsigned keycode) {
  if (keycode < platform::X_KEYCODE_OFFSET) return {};
  const auto scan = platform::scan_for_evdev(keycode - platform::X_KEYCODE_OFFSET);
  if (!scan) return {};
  const auto name = key_name_for_scan(scan->scan_code, scan->extended != 0);
  return name ? std::string(*name) : std::string();
}

// A connection of the test's own, which drives the server like a user or another program.
class XDriver {
 public:
  XDriver() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display_, &count);
    for (int i = 0; i < count; ++i) {
      if (devices[i].name != nullptr && std::strcmp(devices[i].name, "Xvfb keyboard") == 0) {
        keyboard_ = XOpenDevice(display_, devices[i].id);
        break;
      }
    }
    if (devices != nullptr) XFreeDeviceList(devices);
  }
  ~XDriver() {
    if (keyboard_ != nullptr) XCloseDevice(display_, keyboard_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;

  bool ready() const { return display_ != nullptr && keyboard_ != nullptr; }
  Display* display() const { return display_; }

  // A press or release that arrives like one of a real keyboard.
  void real_key(std::string_view name, bool down) { real_keycode(keycode_for(name), down); }
  void real_keycode(unsigned keycode, bool down) {
    XTestFakeDeviceKeyEvent(display_, keyboard_, keycode, down ? True : False, nullptr, 0,
                            CurrentTime);
    XSync(display_, False);
  }
  // Input injected by another program.
  void injected_key(std::string_view name, bool down) {
    XTestFakeKeyEvent(display_, keycode_for(name), down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void injected_button(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
  }

  // Names of the table keys the server holds down, and the held pointer buttons (1-5).
  std::vector<std::string> held_keys() {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::vector<std::string> held;
    for (unsigned code = 0; code < 256; ++code) {
      if ((keys[code / 8] >> (code % 8)) & 1) {
        const std::string name = name_for_keycode(code);
        held.push_back(name.empty() ? "keycode " + std::to_string(code) : name);
      }
    }
    return held;
  }
  unsigned held_buttons_mask() {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
  }

 private:
  Display* display_ = nullptr;
  XDevice* keyboard_ = nullptr;
};

// One input event that the server saw coming from an XTest device.
struct Seen {
  enum class Kind { Key, Button } kind;
  std::string name;  // key name, or "button N"
  bool down;
  std::chrono::steady_clock::time_point at;

  std::string text() const { return name + (down ? " down" : " up"); }
};

// Records every injected (XTest) key and button event in the order the server delivers them.
class OutputObserver {
 public:
  OutputObserver() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    int event = 0, error = 0;
    XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error);
    int major = 2, minor = 2;
    XIQueryVersion(display_, &major, &minor);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      if (std::strstr(devices[i].name, " XTEST ") != nullptr)
        xtest_ids_.push_back(devices[i].deviceid);
    }
    XIFreeDeviceInfo(devices);
    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask_bits, XI_RawKeyPress);
    XISetMask(mask_bits, XI_RawKeyRelease);
    XISetMask(mask_bits, XI_RawButtonPress);
    XISetMask(mask_bits, XI_RawButtonRelease);
    XIEventMask mask = {XIAllMasterDevices, static_cast<int>(sizeof mask_bits), mask_bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
    thread_ = std::thread([this] { loop(); });
  }
  ~OutputObserver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  OutputObserver(const OutputObserver&) = delete;
  OutputObserver& operator=(const OutputObserver&) = delete;

  bool ready() const { return display_ != nullptr && !xtest_ids_.empty(); }

  // Waits until at least `count` events were seen (or the time is up); gives all seen.
  std::vector<Seen> wait_for(std::size_t count,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return seen_.size() >= count; });
    return seen_;
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  void loop() {
    const int fd = ConnectionNumber(display_);
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        record(event);
      }
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 20);
    }
  }
  void record(XEvent& event) {
    const auto now = std::chrono::steady_clock::now();
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != opcode_) return;
    if (!XGetEventData(display_, &cookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    bool injected = false;
    for (int id : xtest_ids_) injected = injected || id == raw->sourceid;
    if (injected) {
      Seen seen{Seen::Kind::Key, {}, false, now};
      switch (cookie.evtype) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
          seen.name = name_for_keycode(static_cast<unsigned>(raw->detail));
          seen.down = cookie.evtype == XI_RawKeyPress;
          break;
        default:
          seen.kind = Seen::Kind::Button;
          seen.name = "button " + std::to_string(raw->detail);
          seen.down = cookie.evtype == XI_RawButtonPress;
          break;
      }
      std::lock_guard lock(mutex_);
      seen_.push_back(seen);
      changed_.notify_all();
    }
    XFreeEventData(display_, &cookie);
  }

  Display* display_ = nullptr;
  int opcode_ = 0;
  std::vector<int> xtest_ids_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
};

}  // namespace vorla::xtest
