#pragma once
// The notification-area icon on Linux: a StatusNotifierItem of our own on the session bus,
// with its menu served over the dbusmenu interface (tray_menu). Unlike an application
// indicator it receives the left click (Activate) and shows a tooltip.
//
// Nothing here waits on the watcher: its name is followed and every call to it is answered
// on the main loop, so a slow or hung watcher holds up neither the start nor the loop. The
// registration is tried again until the watcher takes it.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/tray_menu.hpp"
#include "platform/shell_host.hpp"

namespace vorla::platform {

// An ARGB32 image in network byte order, as the item's IconPixmap carries it.
struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

inline constexpr const char* TRAY_ITEM_PATH = "/StatusNotifierItem";
inline constexpr const char* TRAY_WATCHER_NAME = "org.kde.StatusNotifierWatcher";

class StatusNotifierTray {
 public:
  struct Callbacks {
    std::function<void(std::string_view id)> menu;
    std::function<void(const TrayIconEvent&)> icon;
    // The right button where the tray host does not open the menu itself.
    std::function<void(int x, int y)> context_menu;
    // The item is shown now and was not.
    std::function<void()> shown;
    // The item is not shown: it was and is not any more, or the start's wait (`pending`)
    // ended without it.
    std::function<void()> lost;
  };

  StatusNotifierTray() = default;
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;
  ~StatusNotifierTray();

  // Publishes the item on the session bus and registers it with the tray host whenever one
  // is there, from the loop. False (with the reason) when there is no session bus at all.
  bool start(const TraySpec& spec, std::string title, std::vector<TrayPixmap> icons,
             Callbacks callbacks, std::string& reason);

  // The bus name under which the item is published.
  const std::string& bus_name() const { return bus_name_; }

  // Whether a tray host shows the item now: a watcher runs, answered the item's registration
  // and says that a host is registered with it. Followed as the watcher and its hosts come
  // and go.
  bool shown() const { return !watcher_owner_.empty() && item_registered_ && host_registered_; }
  // Whether the start still waits for the watcher's first answers (for two seconds at most):
  // until then `shown` is false without meaning that no tray host shows the item.
  bool pending() const { return !settled_; }

 private:
  static void on_item_call(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError**, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char*, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
  static void on_host_signal(GDBusConnection*, const char*, const char*, const char*,
                             const char*, GVariant*, gpointer self);

  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_host_answer(GObject* bus, GAsyncResult* result, gpointer self);

  // Registers the item with the watcher that runs, unless it has it or is being asked.
  void register_item();
  // The next try after a refused or unanswered registration, later each time.
  void retry_later();
  void ask_host();
  void forget_watcher();
  // Changes the state with `change`, then tells the program what changed.
  template <typename Change>
  void update(Change change);
  void tell_if_not_shown();

  GVariant* pixmaps() const;

  TraySpec spec_;
  std::string title_;
  std::vector<TrayPixmap> icons_;
  Callbacks callbacks_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_name_;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  guint item_registration_ = 0;
  TrayMenu menu_;
  guint host_signals_ = 0;
  // The watcher's unique bus name while it runs; empty while none does.
  std::string watcher_owner_;
  bool item_registered_ = false;
  bool host_registered_ = false;
  bool registering_ = false;  // a registration awaits its answer
  guint retry_ = 0;           // the timer of the next registration
  unsigned retry_delay_ms_ = 0;
  // False from the start until the first answers came or the start's wait ended.
  bool settled_ = true;
  guint start_wait_ = 0;
  // Cancels the answers still awaited from a watcher that went away (or from every watcher
  // when the tray goes).
  GCancellable* calls_ = nullptr;
  bool told_no_host_ = false;
};

}  // namespace vorla::platform
