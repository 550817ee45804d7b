// Plays the desktop's tray host on the session bus for the end-to-end tests: owns the
// StatusNotifierWatcher name, accepts item registrations and prints each registered item's
// bus name on its own line when it answers (and "asked " and the name when the registration
// arrives). Runs until it is ended.
//
//   --delay MS   answers each registration MS milliseconds late (a busy or hung watcher)
//   --refuse N   refuses the first N registrations with an error

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* INTROSPECTION = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)XML";

guint delay_ms = 0;
long refusals = 0;

struct Registration {
  GDBusMethodInvocation* invocation;
  std::string item;
};

gboolean answer(gpointer data) {
  auto* registration = static_cast<Registration*>(data);
  if (refusals > 0) {
    --refusals;
    g_dbus_method_invocation_return_dbus_error(registration->invocation,
                                               "org.freedesktop.DBus.Error.Failed",
                                               "Not now.");
  } else {
    g_dbus_method_invocation_return_value(registration->invocation, nullptr);
    std::printf("%s\n", registration->item.c_str());
    std::fflush(stdout);
  }
  delete registration;
  return G_SOURCE_REMOVE;
}

void on_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "RegisterStatusNotifierItem") != 0) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  // An item may name its object path instead of its bus name: then the sender is the name.
  auto* registration = new Registration{invocation, service[0] == '/' ? sender : service};
  std::printf("asked %s\n", registration->item.c_str());
  std::fflush(stdout);
  if (delay_ms == 0) {
    answer(registration);
  } else {
    g_timeout_add(delay_ms, answer, registration);
  }
}

GVariant* on_property(GDBusConnection*, const char*, const char*, const char*,
                      const char* property, GError**, gpointer) {
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0) {
    return g_variant_new_boolean(TRUE);
  }
  if (std::strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--delay") == 0) delay_ms = static_cast<guint>(std::atol(argv[i + 1]));
    if (std::strcmp(argv[i], "--refuse") == 0) refusals = std::atol(argv[i + 1]);
  }
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (bus == nullptr) {
    std::fprintf(stderr, "tray_host: %s\n", failure->message);
    return 2;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  static const GDBusInterfaceVTable table = {on_call, on_property, nullptr, {}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &table,
                                    nullptr, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", WATCHER, 4u /* do not queue */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &failure);
  if (reply == nullptr) {
    std::fprintf(stderr, "tray_host: %s\n", failure->message);
    return 2;
  }
  g_variant_unref(reply);
  std::printf("ready\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
