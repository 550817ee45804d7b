#pragma once
// The tray item's menu on the session bus: the dbusmenu interface, from which a tray host
// reads the items and through which it reports the one chosen.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_host.hpp"

namespace vorla::platform {

inline constexpr const char* TRAY_MENU_PATH = "/MenuBar";

class TrayMenu {
 public:
  TrayMenu() = default;
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;
  ~TrayMenu();

  // Publishes the menu at TRAY_MENU_PATH on `bus` (once); `chosen` gets the
  // id of each item clicked. False (with the reason) when it cannot be published.
  bool publish(GDBusConnection* bus, std::vector<TrayMenuItem> items,
               std::function<void(std::string_view id)> chosen, std::string& reason);

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*,
                      const char* method, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*,
                               const char* property, GError**, gpointer self);

  GVariant* layout() const;
  GVariant* item_properties(int id) const;
  void handle_event(int id, std::string_view event);

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  std::vector<TrayMenuItem> items_;
  std::function<void(std::string_view)> chosen_;
};

}  // namespace vorla::platform
