#pragma once
// A second X connection that watches what reaches the X server: the raw key and button
// events of the master devices (XInput 2), as the input listener sees them. Free of Xlib's
// headers, whose macros clash with ours.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vorla::testing {

struct RawInput {
  enum class Type { KeyDown, KeyUp, ButtonDown, ButtonUp };
  Type type;
  unsigned detail;  // X key code or button number
  bool operator==(const RawInput&) const = default;
};

class XObserver {
 public:
  XObserver();
  ~XObserver();
  XObserver(const XObserver&) = delete;
  XObserver& operator=(const XObserver&) = delete;

  // False when there is no X server or no XInput 2.
  bool ok() const;
  // The next raw event, waiting up to `timeout` for it.
  std::optional<RawInput> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Collects events until `count` have arrived or nothing came for `quiet`.
  std::vector<RawInput> collect(std::size_t count,
                                std::chrono::milliseconds quiet = std::chrono::seconds(5));
  // Every event already on its way, discarded.
  void drain();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorla::testing
