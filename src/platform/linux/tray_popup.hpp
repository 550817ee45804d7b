#pragma once
// The tray's menu as a pop-up at the pointer, for tray hosts that ask the item to show its
// own menu (the right button).

#include <functional>
#include <string_view>
#include <vector>

#include "platform/shell_host.hpp"

namespace vorla::platform {

class TrayMenuPopup {
 public:
  // `chosen` gets the id of the item the user picks.
  TrayMenuPopup(std::vector<TrayMenuItem> items, std::function<void(std::string_view)> chosen)
      : items_(std::move(items)), chosen_(std::move(chosen)) {}
  TrayMenuPopup(const TrayMenuPopup&) = delete;
  TrayMenuPopup& operator=(const TrayMenuPopup&) = delete;

  // A fresh menu at the pointer; it is destroyed once it closes.
  void popup();

 private:
  std::vector<TrayMenuItem> items_;
  std::function<void(std::string_view)> chosen_;
};

}  // namespace vorla::platform
