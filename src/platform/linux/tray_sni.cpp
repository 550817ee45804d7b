#include "platform/linux/tray_sni.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vorla::platform {
namespace {

constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";

constexpr const char* INTROSPECTION = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// How long the start waits for the watcher's first answers before the program goes on as if
// no tray host showed the item; answers that come later still count.
constexpr guint START_WAIT_MS = 2000;
// How long a call to the watcher may take before it counts as unanswered. Nothing waits on
// it, so a busy watcher is given time.
constexpr int WATCHER_TIMEOUT_MS = 10000;
// The pause before a refused or unanswered registration is tried again: doubled after each
// try, up to the longest.
constexpr unsigned RETRY_FIRST_MS = 1000;
constexpr unsigned RETRY_LONGEST_MS = 30000;

// The answer to the watcher's IsStatusNotifierHostRegistered, taking it over; false when
// there is none.
bool host_answer(GVariant* reply) {
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool yes = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                   g_variant_get_boolean(value) != FALSE;
  g_variant_unref(value);
  g_variant_unref(reply);
  return yes;
}

// The answer of an asynchronous call; null with `cancelled` set when the call was cancelled
// (the watcher went, or the tray did: then nothing of the tray may be touched).
GVariant* call_answer(GObject* bus, GAsyncResult* result, bool& cancelled) {
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &failure);
  cancelled = failure != nullptr && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (failure != nullptr) g_error_free(failure);
  return reply;
}

GDBusNodeInfo* introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  return info;
}

}  // namespace

StatusNotifierTray::~StatusNotifierTray() {
  if (calls_ != nullptr) {
    g_cancellable_cancel(calls_);
    g_object_unref(calls_);
  }
  if (start_wait_ != 0) g_source_remove(start_wait_);
  if (retry_ != 0) g_source_remove(retry_);
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  if (bus_ != nullptr && host_signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_, host_signals_);
  if (bus_ != nullptr && item_registration_ != 0) {
    g_dbus_connection_unregister_object(bus_, item_registration_);
  }
  if (owner_id_ != 0) g_bus_unown_name(owner_id_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

bool StatusNotifierTray::start(const TraySpec& spec, std::string title,
                               std::vector<TrayPixmap> icons, Callbacks callbacks,
                               std::string& reason) {
  spec_ = spec;
  title_ = std::move(title);
  icons_ = std::move(icons);
  callbacks_ = std::move(callbacks);

  GError* failure = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (bus_ == nullptr) {
    reason = failure != nullptr ? failure->message : "no session bus";
    if (failure != nullptr) g_error_free(failure);
    return false;
  }
  static const GDBusInterfaceVTable item_table = {on_item_call, on_item_property, nullptr, {}};
  item_registration_ = g_dbus_connection_register_object(
      bus_, TRAY_ITEM_PATH, g_dbus_node_info_lookup_interface(introspection(), ITEM_INTERFACE),
      &item_table, this, nullptr, &failure);
  if (item_registration_ == 0) {
    reason = failure != nullptr ? failure->message : "the tray item could not be published";
    if (failure != nullptr) g_error_free(failure);
    return false;
  }
  const auto chosen = [this](std::string_view id) {
    if (callbacks_.menu) callbacks_.menu(id);
  };
  if (!menu_.publish(bus_, spec_.items, chosen, reason)) return false;
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  // The name request goes out before any registration, so the watcher finds the name.
  owner_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                           nullptr, nullptr, nullptr, nullptr);
  calls_ = g_cancellable_new();
  host_signals_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, TRAY_WATCHER_NAME, nullptr, WATCHER_PATH, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_host_signal, this, nullptr);
  // The watcher is found, and asked, from the loop; the program learns the outcome through
  // the callbacks, or that there is none yet when the start's wait ends.
  settled_ = false;
  start_wait_ = g_timeout_add(
      START_WAIT_MS,
      +[](gpointer self) -> gboolean {
        auto* tray = static_cast<StatusNotifierTray*>(self);
        tray->start_wait_ = 0;
        tray->update([tray] { tray->settled_ = true; });
        return G_SOURCE_REMOVE;
      },
      this);
  watch_id_ = g_bus_watch_name_on_connection(bus_, TRAY_WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             on_watcher_appeared, on_watcher_vanished, this,
                                             nullptr);
  return true;
}

template <typename Change>
void StatusNotifierTray::update(Change change) {
  const bool was_shown = shown();
  const bool was_pending = pending();
  change();
  if (shown()) settled_ = true;
  if (!pending() && start_wait_ != 0) {
    g_source_remove(start_wait_);
    start_wait_ = 0;
  }
  if (shown()) {
    if (!was_shown && callbacks_.shown) callbacks_.shown();
  } else if (!pending() && (was_shown || was_pending)) {
    tell_if_not_shown();
    if (callbacks_.lost) callbacks_.lost();
  }
}

void StatusNotifierTray::forget_watcher() {
  // Answers still on their way from the old watcher change nothing any more.
  g_cancellable_cancel(calls_);
  g_object_unref(calls_);
  calls_ = g_cancellable_new();
  if (retry_ != 0) g_source_remove(retry_);
  retry_ = 0;
  registering_ = false;
  watcher_owner_.clear();
  item_registered_ = false;
  host_registered_ = false;
}

void StatusNotifierTray::register_item() {
  if (watcher_owner_.empty() || item_registered_ || registering_) return;
  if (retry_ != 0) g_source_remove(retry_);
  retry_ = 0;
  registering_ = true;
  g_dbus_connection_call(bus_, watcher_owner_.c_str(), WATCHER_PATH, TRAY_WATCHER_NAME,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, WATCHER_TIMEOUT_MS, calls_,
                         on_registered, this);
}

void StatusNotifierTray::on_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  GVariant* reply = call_answer(bus, result, cancelled);
  if (cancelled) return;
  auto* tray = static_cast<StatusNotifierTray*>(self);
  tray->registering_ = false;
  if (reply == nullptr) {
    // Refused or unanswered: the program goes on without the icon until a later try.
    tray->update([tray] { tray->settled_ = true; });
    tray->retry_later();
    return;
  }
  g_variant_unref(reply);
  tray->retry_delay_ms_ = RETRY_FIRST_MS;
  tray->update([tray] { tray->item_registered_ = true; });
  tray->ask_host();
}

void StatusNotifierTray::retry_later() {
  if (watcher_owner_.empty() || retry_ != 0) return;
  retry_ = g_timeout_add(
      retry_delay_ms_,
      +[](gpointer self) -> gboolean {
        auto* tray = static_cast<StatusNotifierTray*>(self);
        tray->retry_ = 0;
        tray->register_item();
        return G_SOURCE_REMOVE;
      },
      this);
  retry_delay_ms_ = std::min(retry_delay_ms_ * 2, RETRY_LONGEST_MS);
}

void StatusNotifierTray::ask_host() {
  if (watcher_owner_.empty()) return;
  g_dbus_connection_call(
      bus_, watcher_owner_.c_str(), WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", TRAY_WATCHER_NAME, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, WATCHER_TIMEOUT_MS, calls_, on_host_answer,
      this);
}

void StatusNotifierTray::on_host_answer(GObject* bus, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  GVariant* reply = call_answer(bus, result, cancelled);
  if (cancelled) return;
  auto* tray = static_cast<StatusNotifierTray*>(self);
  tray->update([tray, reply] {
    tray->host_registered_ = host_answer(reply);
    tray->settled_ = true;
  });
}

void StatusNotifierTray::on_watcher_appeared(GDBusConnection*, const char*, const char* owner,
                                             gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  if (tray->watcher_owner_ == owner) return;
  tray->update([tray, owner] {
    tray->forget_watcher();
    tray->watcher_owner_ = owner;
    tray->retry_delay_ms_ = RETRY_FIRST_MS;
    tray->register_item();
  });
}

void StatusNotifierTray::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  tray->update([tray] {
    tray->forget_watcher();
    tray->settled_ = true;  // no watcher, so no tray host
  });
}

void StatusNotifierTray::on_host_signal(GDBusConnection*, const char* sender, const char*,
                                        const char*, const char* signal, GVariant*,
                                        gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  if (sender == nullptr || tray->watcher_owner_ != sender) return;
  if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0) {
    tray->update([tray] { tray->host_registered_ = true; });
    // A host came: an item the watcher has not taken yet is offered again at once.
    tray->retry_delay_ms_ = RETRY_FIRST_MS;
    tray->register_item();
  } else if (std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
    tray->ask_host();  // another host may still be there
  }
}

void StatusNotifierTray::tell_if_not_shown() {
  if (told_no_host_) return;
  told_no_host_ = true;
  std::fprintf(stderr,
               "vorla-macro: no tray host shows the icon; until one does the program has no "
               "notification-area icon, keeps its window on the taskbar and ends when the "
               "window is closed.\n");
}

GVariant* StatusNotifierTray::pixmaps() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const TrayPixmap& icon : icons_) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(),
                                                icon.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

GVariant* StatusNotifierTray::on_item_property(GDBusConnection*, const char*, const char*,
                                               const char*, const char* property, GError**,
                                               gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("vorla-macro");
  if (name == "Title") return g_variant_new_string(tray->title_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") {
    return g_variant_new_string(tray->icons_.empty() ? "input-gaming" : "");
  }
  if (name == "IconPixmap") return tray->pixmaps();
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  }
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         tray->spec_.tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(TRAY_MENU_PATH);
  return g_variant_new_string("");  // the theme path and the other names
}

void StatusNotifierTray::on_item_call(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  const std::string name = method;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Activate") {
    if (tray->callbacks_.icon) tray->callbacks_.icon({TrayIconEventKind::Click, TrayButton::Left, true});
  } else if (name == "SecondaryActivate") {
    if (tray->callbacks_.icon) {
      tray->callbacks_.icon({TrayIconEventKind::Click, TrayButton::Middle, true});
    }
  } else if (name == "ContextMenu") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    if (tray->callbacks_.context_menu) tray->callbacks_.context_menu(x, y);
  }
}

}  // namespace vorla::platform
