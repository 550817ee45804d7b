#include "platform/linux/tray_menu.hpp"

#include <cstddef>

namespace vorla::platform {
namespace {

constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";

constexpr const char* INTROSPECTION = R"XML(<node>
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

// dbusmenu labels mark a mnemonic with "_": a literal one is doubled.
std::string menu_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

}  // namespace

TrayMenu::~TrayMenu() {
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

bool TrayMenu::publish(GDBusConnection* bus, std::vector<TrayMenuItem> items,
                       std::function<void(std::string_view)> chosen, std::string& reason) {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  static const GDBusInterfaceVTable table = {on_call, on_property, nullptr, {}};
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  items_ = std::move(items);
  chosen_ = std::move(chosen);
  GError* failure = nullptr;
  registration_ = g_dbus_connection_register_object(
      bus_, TRAY_MENU_PATH, g_dbus_node_info_lookup_interface(info, MENU_INTERFACE), &table,
      this, nullptr, &failure);
  if (registration_ != 0) return true;
  reason = failure != nullptr ? failure->message : "the tray menu could not be published";
  if (failure != nullptr) g_error_free(failure);
  return false;
}

GVariant* TrayMenu::on_property(GDBusConnection*, const char*, const char*, const char*,
                                const char* property, GError**, gpointer) {
  const std::string name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);
}

// Item 0 is the root; items 1.. are the menu entries in order.
GVariant* TrayMenu::item_properties(int id) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else if (id >= 1 && static_cast<std::size_t>(id) <= items_.size()) {
    const std::string label = menu_label(items_[static_cast<std::size_t>(id) - 1].text);
    g_variant_builder_add(&builder, "{sv}", "label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&builder);
}

GVariant* TrayMenu::layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 1; i <= items_.size(); ++i) {
    const int id = static_cast<int>(i);
    GVariant* child = g_variant_new("(i@a{sv}@av)", id, item_properties(id),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  return g_variant_new("(i@a{sv}@av)", 0, item_properties(0), g_variant_builder_end(&children));
}

void TrayMenu::handle_event(int id, std::string_view event) {
  if (event != "clicked" || id < 1 || static_cast<std::size_t>(id) > items_.size()) return;
  if (chosen_) chosen_(items_[static_cast<std::size_t>(id) - 1].id);
}

void TrayMenu::on_call(GDBusConnection*, const char*, const char*, const char*,
                       const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self) {
  auto* menu = static_cast<TrayMenu*>(self);
  const std::string name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    g_variant_get_child(parameters, 0, "i", &parent);
    GVariant* layout = parent == 0 ? menu->layout()
                                   : g_variant_new("(i@a{sv}@av)", parent,
                                                   menu->item_properties(parent),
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
      g_variant_builder_add(&builder, "(i@a{sv})", values[i], menu->item_properties(values[i]));
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariant* all = menu->item_properties(id);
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
    menu->handle_event(id, event);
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
      menu->handle_event(id, event);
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
