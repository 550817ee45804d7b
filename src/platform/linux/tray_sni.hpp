#pragma once
// The notification-area icon on Linux: a StatusNotifierItem of our own on the session bus,
// with its menu served over the dbusmenu interface. Unlike an application indicator it
// receives the left click (Activate) and shows a tooltip.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_host.hpp"

namespace vorla::platform {

// An ARGB32 image in network byte order, as the item's IconPixmap carries it.
struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

inline constexpr const char* TRAY_ITEM_PATH = "/StatusNotifierItem";
inline constexpr const char* TRAY_MENU_PATH = "/MenuBar";
inline constexpr const char* TRAY_WATCHER_NAME = "org.kde.StatusNotifierWatcher";

class StatusNotifierTray {
 public:
  struct Callbacks {
    std::function<void(std::string_view id)> menu;
    std::function<void(const TrayIconEvent&)> icon;
    // The right button where the tray host does not open the menu itself.
    std::function<void(int x, int y)> context_menu;
    // The item was shown and is not any more.
    std::function<void()> lost;
  };

  StatusNotifierTray() = default;
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;
  ~StatusNotifierTray();

  // Publishes the item on the session bus and registers it with the tray host whenever one
  // is there. False (with the reason) when there is no session bus at all.
  bool start(const TraySpec& spec, std::string title, std::vector<TrayPixmap> icons,
             Callbacks callbacks, std::string& reason);

  // The bus name under which the item is published.
  const std::string& bus_name() const { return bus_name_; }

  // Whether a tray host shows the item now: a watcher runs, took the item's registration and
  // says that a host is registered with it. Known from the end of `start` on (which asks the
  // watcher there and then) and followed as the watcher and its hosts come and go.
  bool shown() const { return !watcher_owner_.empty() && item_registered_ && host_registered_; }

 private:
  static void on_item_call(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError**, gpointer self);
  static void on_menu_call(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError**, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char*, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
  static void on_host_signal(GDBusConnection*, const char*, const char*, const char*,
                             const char*, GVariant*, gpointer self);

  // Asks the watcher owned by `owner` at once, waiting for its answers.
  void register_now(const std::string& owner);
  // Asks the watcher owned by `owner` without waiting; the answers update the state.
  void register_later(const std::string& owner);
  void ask_host_later();
  void forget_watcher();
  void tell_if_not_shown();
  // Tells `lost` when the item was shown (`was_shown`) and is not now.
  void tell_if_lost(bool was_shown);

  GVariant* pixmaps() const;
  GVariant* menu_layout() const;
  GVariant* item_properties(int id) const;
  void menu_event(int id, std::string_view event);

  TraySpec spec_;
  std::string title_;
  std::vector<TrayPixmap> icons_;
  Callbacks callbacks_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_name_;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  guint item_registration_ = 0;
  guint menu_registration_ = 0;
  guint host_signals_ = 0;
  // The watcher's unique bus name while it runs; empty while none does.
  std::string watcher_owner_;
  bool item_registered_ = false;
  bool host_registered_ = false;
  // Cancels the answers still awaited from a watcher that went away (or from every watcher
  // when the tray goes).
  GCancellable* pending_ = nullptr;
  bool told_no_host_ = false;
};

}  // namespace vorla::platform
