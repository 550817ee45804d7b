#include "platform/linux/tray_sni.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vorla::platform {
namespace {

constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";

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
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)XML";

constexpr guint32 MENU_REVISION = 1;
// How long a call to the watcher may take before the tray counts as not shown.
constexpr int WATCHER_TIMEOUT_MS = 2000;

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

// dbusmenu labels mark a mnemonic with "_": a literal one is doubled.
std::string menu_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

GDBusNodeInfo* introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  return info;
}

}  // namespace

StatusNotifierTray::~StatusNotifierTray() {
  if (pending_ != nullptr) {
    g_cancellable_cancel(pending_);
    g_object_unref(pending_);
  }
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  if (bus_ != nullptr && host_signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_, host_signals_);
  if (bus_ != nullptr) {
    if (item_registration_ != 0) g_dbus_connection_unregister_object(bus_, item_registration_);
    if (menu_registration_ != 0) g_dbus_connection_unregister_object(bus_, menu_registration_);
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
  static const GDBusInterfaceVTable menu_table = {on_menu_call, on_menu_property, nullptr, {}};
  item_registration_ = g_dbus_connection_register_object(
      bus_, TRAY_ITEM_PATH, g_dbus_node_info_lookup_interface(introspection(), ITEM_INTERFACE),
      &item_table, this, nullptr, &failure);
  if (item_registration_ != 0) {
    menu_registration_ = g_dbus_connection_register_object(
        bus_, TRAY_MENU_PATH, g_dbus_node_info_lookup_interface(introspection(), MENU_INTERFACE),
        &menu_table, this, nullptr, &failure);
  }
  if (item_registration_ == 0 || menu_registration_ == 0) {
    reason = failure != nullptr ? failure->message : "the tray item could not be published";
    if (failure != nullptr) g_error_free(failure);
    return false;
  }
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  // The name request goes out before the registration below, so the watcher finds the name.
  owner_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                           nullptr, nullptr, nullptr, nullptr);
  pending_ = g_cancellable_new();
  host_signals_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, TRAY_WATCHER_NAME, nullptr, "/StatusNotifierWatcher", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_host_signal, this, nullptr);
  // Whether the icon is shown is known before the program decides how to start.
  GVariant* owner = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", TRAY_WATCHER_NAME), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, WATCHER_TIMEOUT_MS, nullptr, nullptr);
  if (owner != nullptr) {
    const char* name = nullptr;
    g_variant_get(owner, "(&s)", &name);
    register_now(name);
    g_variant_unref(owner);
  }
  watch_id_ = g_bus_watch_name_on_connection(bus_, TRAY_WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             on_watcher_appeared, on_watcher_vanished, this,
                                             nullptr);
  tell_if_not_shown();
  return true;
}

void StatusNotifierTray::register_now(const std::string& owner) {
  watcher_owner_ = owner;
  GVariant* registered = g_dbus_connection_call_sync(
      bus_, owner.c_str(), "/StatusNotifierWatcher", TRAY_WATCHER_NAME,
      "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, WATCHER_TIMEOUT_MS, nullptr, nullptr);
  item_registered_ = registered != nullptr;
  if (registered != nullptr) g_variant_unref(registered);
  GVariant* host = g_dbus_connection_call_sync(
      bus_, owner.c_str(), "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", TRAY_WATCHER_NAME, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, WATCHER_TIMEOUT_MS, nullptr, nullptr);
  host_registered_ = host_answer(host);
}

void StatusNotifierTray::forget_watcher() {
  // Answers still on their way from the old watcher change nothing any more.
  g_cancellable_cancel(pending_);
  g_object_unref(pending_);
  pending_ = g_cancellable_new();
  watcher_owner_.clear();
  item_registered_ = false;
  host_registered_ = false;
}

void StatusNotifierTray::register_later(const std::string& owner) {
  forget_watcher();
  watcher_owner_ = owner;
  g_dbus_connection_call(
      bus_, owner.c_str(), "/StatusNotifierWatcher", TRAY_WATCHER_NAME,
      "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, WATCHER_TIMEOUT_MS, pending_,
      +[](GObject* bus, GAsyncResult* result, gpointer self) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        if (reply == nullptr) return;  // refused, or cancelled with the tray gone
        g_variant_unref(reply);
        auto* tray = static_cast<StatusNotifierTray*>(self);
        tray->item_registered_ = true;
      },
      this);
  ask_host_later();
}

void StatusNotifierTray::ask_host_later() {
  if (watcher_owner_.empty()) return;
  g_dbus_connection_call(
      bus_, watcher_owner_.c_str(), "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", TRAY_WATCHER_NAME, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, WATCHER_TIMEOUT_MS, pending_,
      +[](GObject* bus, GAsyncResult* result, gpointer self) {
        GError* failure = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &failure);
        const bool cancelled = failure != nullptr &&
                               g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (failure != nullptr) g_error_free(failure);
        if (cancelled) return;  // the tray may be gone
        auto* tray = static_cast<StatusNotifierTray*>(self);
        const bool was_shown = tray->shown();
        tray->host_registered_ = host_answer(reply);
        tray->tell_if_lost(was_shown);
      },
      this);
}

void StatusNotifierTray::on_watcher_appeared(GDBusConnection*, const char*, const char* owner,
                                             gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  // The watcher asked at start announces itself here too: it has the item already.
  if (tray->watcher_owner_ == owner) return;
  const bool was_shown = tray->shown();
  tray->register_later(owner);
  tray->tell_if_lost(was_shown);
}

void StatusNotifierTray::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  const bool was_shown = tray->shown();
  tray->forget_watcher();
  tray->tell_if_lost(was_shown);
}

void StatusNotifierTray::on_host_signal(GDBusConnection*, const char* sender, const char*,
                                        const char*, const char* signal, GVariant*,
                                        gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  if (sender == nullptr || tray->watcher_owner_ != sender) return;
  if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0) {
    tray->host_registered_ = true;
  } else if (std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
    tray->ask_host_later();  // another host may still be there
  }
}

void StatusNotifierTray::tell_if_lost(bool was_shown) {
  if (was_shown && !shown() && callbacks_.lost) callbacks_.lost();
}

void StatusNotifierTray::tell_if_not_shown() {
  if (shown() || told_no_host_) return;
  told_no_host_ = true;
  std::fprintf(stderr,
               "vorla-macro: no tray host on the session bus; until one appears the program "
               "has no notification-area icon, keeps its window on the taskbar and ends when "
               "the window is closed.\n");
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

GVariant* StatusNotifierTray::on_menu_property(GDBusConnection*, const char*, const char*,
                                               const char*, const char* property, GError**,
                                               gpointer) {
  const std::string name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);
}

// Item 0 is the root; items 1.. are the menu entries in order.
GVariant* StatusNotifierTray::item_properties(int id) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else if (id >= 1 && static_cast<std::size_t>(id) <= spec_.items.size()) {
    const std::string label = menu_label(spec_.items[static_cast<std::size_t>(id) - 1].text);
    g_variant_builder_add(&builder, "{sv}", "label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&builder);
}

GVariant* StatusNotifierTray::menu_layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 1; i <= spec_.items.size(); ++i) {
    const int id = static_cast<int>(i);
    GVariant* child = g_variant_new("(i@a{sv}@av)", id, item_properties(id),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  return g_variant_new("(i@a{sv}@av)", 0, item_properties(0), g_variant_builder_end(&children));
}

void StatusNotifierTray::menu_event(int id, std::string_view event) {
  if (event != "clicked" || id < 1 || static_cast<std::size_t>(id) > spec_.items.size()) return;
  if (callbacks_.menu) callbacks_.menu(spec_.items[static_cast<std::size_t>(id) - 1].id);
}

void StatusNotifierTray::on_menu_call(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<StatusNotifierTray*>(self);
  const std::string name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    g_variant_get_child(parameters, 0, "i", &parent);
    GVariant* layout = parent == 0 ? tray->menu_layout()
                                   : g_variant_new("(i@a{sv}@av)", parent,
                                                   tray->item_properties(parent),
                                                   g_variant_new_array(G_VARIANT_TYPE_VARIANT,
                                                                       nullptr, 0));
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", MENU_REVISION, layout));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = g_variant_get_child_value(parameters, 0);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
    gsize count = 0;
    const gint32* values = static_cast<const gint32*>(
        g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) {
      g_variant_builder_add(&builder, "(i@a{sv})", values[i], tray->item_properties(values[i]));
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariant* all = tray->item_properties(id);
    GVariant* value = g_variant_lookup_value(all, property, nullptr);
    g_variant_unref(g_variant_ref_sink(all));
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "No such property.");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (name == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get_child(parameters, 0, "i", &id);
    g_variant_get_child(parameters, 1, "&s", &event);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    tray->menu_event(id, event);
  } else if (name == "EventGroup") {
    GVariant* events = g_variant_get_child_value(parameters, 0);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    const char* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, &data, &timestamp)) {
      tray->menu_event(id, event);
      g_variant_unref(data);
    }
    g_variant_unref(events);
  } else if (name == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "Unknown method.");
  }
}

}  // namespace vorla::platform
