// The input listener on Linux: XInput 2 raw events of the X server on a connection of its
// own, the session's suspend and lock signals over D-Bus, and the show socket, all polled
// together with the quit eventfd on the listener thread.

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
// Xlib's Status macro would hide vorla::Status.
#undef Status
#include <gio/gio.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "keys/keys.hpp"
#include "platform/input_listener.hpp"
#include "platform/linux/evdev_keys.hpp"
#include "platform/linux/input_listener_linux.hpp"
#include "platform/linux/show_socket.hpp"
#include "platform/linux/x_connections.hpp"

namespace vorla::platform {
namespace {

std::atomic<std::uint64_t> loop_turns{0};

class EventFdQuit final : public ListenerQuit {
 public:
  explicit EventFdQuit(int fd) : fd_(fd) {}
  ~EventFdQuit() override { ::close(fd_); }
  EventFdQuit(const EventFdQuit&) = delete;
  EventFdQuit& operator=(const EventFdQuit&) = delete;

  void quit() override {
    const std::uint64_t one = 1;
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Which X input devices send injected input. Every XTest sender (this program's output,
// xdotool, any other program) reaches the server through the "... XTEST keyboard/pointer"
// slave device of its master; real devices are their own source.
class InjectedDevices {
 public:
  explicit InjectedDevices(Display* display) : display_(display) {}

  bool is_injected(int device_id) {
    auto found = known_.find(device_id);
    if (found == known_.end()) {
      refresh();
      found = known_.find(device_id);
      if (found == known_.end()) return false;
    }
    return found->second;
  }
  void forget() { known_.clear(); }

 private:
  void refresh() {
    known_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      const char* name = devices[i].name != nullptr ? devices[i].name : "";
      known_[devices[i].deviceid] =
          std::strstr(name, " XTEST ") != nullptr || std::strncmp(name, "XTEST ", 6) == 0;
    }
    if (devices != nullptr) XIFreeDeviceInfo(devices);
  }

  Display* display_;
  std::unordered_map<int, bool> known_;
};

struct Loop {
  const ListenerEvents* events = nullptr;
  Display* display = nullptr;
  int xi_opcode = 0;
  InjectedDevices* injected = nullptr;
  ShowServer* show = nullptr;
  // The first failure while handling an event; it ends the loop. An exception must not
  // unwind through GLib's frames that call the session signal handlers.
  std::exception_ptr fault;
};

// Runs an event's work; a failure is kept in the loop, which then ends.
template <typename Work>
void guarded(Loop& loop, Work&& work) noexcept {
  if (loop.fault) return;
  try {
    work();
  } catch (...) {
    loop.fault = std::current_exception();
  }
}

void handle_x_event(Loop& loop, XEvent& event) {
  XGenericEventCookie& cookie = event.xcookie;
  if (cookie.type != GenericEvent || cookie.extension != loop.xi_opcode) return;
  if (!XGetEventData(loop.display, &cookie)) return;
  switch (cookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      if (raw->detail < static_cast<int>(X_KEYCODE_OFFSET)) break;
      const auto scan = scan_for_evdev(static_cast<std::uint16_t>(raw->detail - X_KEYCODE_OFFSET));
      if (!scan) break;
      const auto name = key_name_for_scan(scan->scan_code, scan->extended != 0);
      if (!name) break;
      if (loop.injected->is_injected(raw->sourceid)) break;
      loop.events->key(*name, cookie.evtype == XI_RawKeyPress);
      break;
    }
    case XI_RawButtonPress:
    case XI_RawButtonRelease: {
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      std::string_view name;
      if (raw->detail == 8) name = "mouse4";
      if (raw->detail == 9) name = "mouse5";
      if (name.empty() || loop.injected->is_injected(raw->sourceid)) break;
      loop.events->key(name, cookie.evtype == XI_RawButtonPress);
      break;
    }
    case XI_HierarchyChanged:
      loop.injected->forget();
      break;
    default:
      break;
  }
  XFreeEventData(loop.display, &cookie);
}

// Xlib may already hold events read during an earlier request: drain its queue fully.
void drain_x_events(Loop& loop) {
  while (XPending(loop.display) > 0) {
    XEvent event;
    XNextEvent(loop.display, &event);
    handle_x_event(loop, event);
  }
}

// The earlier of two poll timeouts, where -1 is none.
int earlier(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// One poll over the X connection, the quit signal, the GLib context of the session signals
// and the show socket with the requests still sending their line, until the quit signal.
// The X connection is served first: a key event goes to the engine before anything else is
// looked at. Nothing here waits on another process: a show request is read as it comes.
void poll_until_quit(Loop& loop, GMainContext* context, int quit_fd) {
  enum { X_FD, QUIT_FD, FIRST_GLIB_FD };
  std::vector<GPollFD> glib_fds(8);
  std::vector<pollfd> fds;
  g_main_context_acquire(context);
  guarded(loop, [&] { drain_x_events(loop); });
  while (!loop.fault) {
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    gint count = 0;
    for (;;) {
      count = g_main_context_query(context, priority, &timeout, glib_fds.data(),
                                   static_cast<gint>(glib_fds.size()));
      if (count <= static_cast<gint>(glib_fds.size())) break;
      glib_fds.resize(static_cast<std::size_t>(count));
    }
    fds.assign({{ConnectionNumber(loop.display), POLLIN, 0}, {quit_fd, POLLIN, 0}});
    for (gint i = 0; i < count; ++i) {
      fds.push_back({glib_fds[i].fd, static_cast<short>(glib_fds[i].events), 0});
    }
    const std::size_t first_show_fd = fds.size();
    timeout = earlier(timeout, loop.show->prepare_poll(fds, std::chrono::steady_clock::now()));
    loop_turns.fetch_add(1, std::memory_order_relaxed);
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    for (gint i = 0; i < count; ++i) glib_fds[i].revents = fds[FIRST_GLIB_FD + i].revents;

    guarded(loop, [&] {
      if (fds[X_FD].revents != 0) drain_x_events(loop);
      for (int shows = loop.show->take_requests(fds.data() + first_show_fd); shows > 0; --shows) {
        loop.events->show();
      }
    });
    if (g_main_context_check(context, priority, glib_fds.data(), count)) {
      g_main_context_dispatch(context);
    }
    if ((fds[QUIT_FD].revents & POLLIN) != 0) break;
  }
  g_main_context_release(context);
}

// --- session signals --------------------------------------------------------------------

bool first_bool(GVariant* parameters) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return false;
  gboolean value = FALSE;
  g_variant_get(parameters, "(b)", &value);
  return value != FALSE;
}

void on_bool_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
  Loop& loop = *static_cast<Loop*>(data);
  guarded(loop, [&] {
    if (first_bool(parameters)) loop.events->session_stop();
  });
}

void on_session_lock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant*, gpointer data) {
  Loop& loop = *static_cast<Loop*>(data);
  guarded(loop, [&] { loop.events->session_stop(); });
}

void on_session_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  gboolean locked = FALSE;
  const bool present = g_variant_lookup(changed, "LockedHint", "b", &locked);
  g_variant_unref(changed);
  Loop& loop = *static_cast<Loop*>(data);
  if (present && locked) guarded(loop, [&] { loop.events->session_stop(); });
}

class SessionWatch {
 public:
  SessionWatch() = default;
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;
  ~SessionWatch() {
    for (const auto& [connection, id] : subscriptions_) {
      g_dbus_connection_signal_unsubscribe(connection, id);
    }
    if (system_ != nullptr) g_object_unref(system_);
    if (session_ != nullptr) g_object_unref(session_);
  }

  // Subscribes on the calling thread's default main context; a missing bus is skipped.
  void start(Loop* loop) {
    system_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (system_ != nullptr) {
      const char* login1 = "org.freedesktop.login1";
      const char* manager = "org.freedesktop.login1.Manager";
      subscribe(system_, login1, manager, "PrepareForSleep", "/org/freedesktop/login1",
                on_bool_signal, loop);
      subscribe(system_, login1, manager, "PrepareForShutdown", "/org/freedesktop/login1",
                on_bool_signal, loop);
      const std::string session = own_session_path();
      if (!session.empty()) {
        subscribe(system_, login1, "org.freedesktop.login1.Session", "Lock", session.c_str(),
                  on_session_lock, loop);
        subscribe(system_, login1, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                  session.c_str(), on_session_properties, loop);
      }
      settle(system_);
    }
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (session_ != nullptr) {
      subscribe(session_, nullptr, "org.freedesktop.ScreenSaver", "ActiveChanged", nullptr,
                on_bool_signal, loop);
      settle(session_);
    }
  }

 private:
  void subscribe(GDBusConnection* connection, const char* sender, const char* interface,
                 const char* member, const char* path, GDBusSignalCallback callback, Loop* loop) {
    const guint id =
        g_dbus_connection_signal_subscribe(connection, sender, interface, member, path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, callback, loop, nullptr);
    subscriptions_.emplace_back(connection, id);
  }

  // One round trip, so the bus has taken the match rules before any event is handled.
  static void settle(GDBusConnection* connection) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  std::string own_session_path() {
    GVariant* reply = g_dbus_connection_call_sync(
        system_, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "GetSessionByPID",
        g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    if (reply == nullptr) {
      const char* id = g_getenv("XDG_SESSION_ID");
      if (id == nullptr || *id == '\0') return {};
      reply = g_dbus_connection_call_sync(
          system_, "org.freedesktop.login1", "/org/freedesktop/login1",
          "org.freedesktop.login1.Manager", "GetSession", g_variant_new("(s)", id),
          G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
      if (reply == nullptr) return {};
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path != nullptr ? path : "";
    g_variant_unref(reply);
    return result;
  }

  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_ = nullptr;
  std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
};

// --- the listener -----------------------------------------------------------------------

class LinuxInputListener final : public InputListener {
 public:
  explicit LinuxInputListener(std::shared_ptr<EventFdQuit> quit) : quit_(std::move(quit)) {}

  std::shared_ptr<ListenerQuit> quit_request() override { return quit_; }

  void run(std::shared_ptr<const ListenerEvents> events) override {
    std::unique_lock connections(x11::connection_lock());
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      connections.unlock();
      events->ready(error("Could not connect to the X display to watch the keyboard and mouse."));
      return;
    }
    int opcode = 0, first_event = 0, first_error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1)) {
      XCloseDisplay(display);
      connections.unlock();
      events->ready(error("The X server does not support XInput 2.2, which watching keys needs."));
      return;
    }

    unsigned char raw_mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(raw_mask, XI_RawKeyPress);
    XISetMask(raw_mask, XI_RawKeyRelease);
    XISetMask(raw_mask, XI_RawButtonPress);
    XISetMask(raw_mask, XI_RawButtonRelease);
    unsigned char hierarchy_mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy_mask, XI_HierarchyChanged);
    XIEventMask masks[2] = {
        {XIAllMasterDevices, static_cast<int>(sizeof raw_mask), raw_mask},
        {XIAllDevices, static_cast<int>(sizeof hierarchy_mask), hierarchy_mask},
    };
    XISelectEvents(display, DefaultRootWindow(display), masks, 2);
    XSync(display, False);
    connections.unlock();

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::exception_ptr fault;
    {
      InjectedDevices injected(display);
      ShowServer show;
      Loop loop;
      loop.events = events.get();
      loop.display = display;
      loop.xi_opcode = opcode;
      loop.injected = &injected;
      loop.show = &show;
      show.open_registered();
      // Watching keys is what the start-up waits for; the session buses come after, so a
      // slow or broken bus never delays it.
      guarded(loop, [&] { events->ready(Status{}); });
      if (!loop.fault) {
        SessionWatch session;
        guarded(loop, [&] { session.start(&loop); });
        guarded(loop, [&] { poll_until_quit(loop, context, quit_->fd()); });
      }
      fault = loop.fault;
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    connections.lock();
    XCloseDisplay(display);
    // A failure while handling an event ended the loop: the thread's owner hears of it now
    // that the connection and the session watch are gone.
    if (fault) std::rethrow_exception(fault);
  }

 private:
  std::shared_ptr<EventFdQuit> quit_;
};

}  // namespace

std::uint64_t listener_loop_turns() {
  return loop_turns.load(std::memory_order_relaxed);
}

Result<std::unique_ptr<InputListener>> create_input_listener() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0)
    return error(std::string("Could not create the input listener's quit signal: ") +
                 std::strerror(errno) + ".");
  return std::unique_ptr<InputListener>(
      std::make_unique<LinuxInputListener>(std::make_shared<EventFdQuit>(fd)));
}

}  // namespace vorla::platform
