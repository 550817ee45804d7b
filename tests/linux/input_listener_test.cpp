// The Linux input listener on its own (no engine): real keys reach it, injected ones never
// do, the session's lock signal and the show request arrive, and the quit ends it.

#include "platform/input_listener.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/show_peer.hpp"
#include "linux/x_support.hpp"
#include "native/listener_tests.hpp"
#include "platform/linux/activation.hpp"
#include "platform/linux/show_socket.hpp"
#include "support/environment_override.hpp"
#include "support/listener_run.hpp"

namespace vorla::platform {
namespace {

using namespace std::chrono_literals;

TEST(LinuxInputListener, RealKeysAndSideButtonsAreReportedInjectedInputIsNot) {
  xtest::XDriver driver;
  ASSERT_TRUE(driver.ready()) << "needs Xvfb with its keyboard device";
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());

  // Another program's injected keys and side buttons come first; they must leave no trace.
  driver.injected_key("f8", true);
  driver.injected_key("f8", false);
  driver.injected_button(8, true);
  driver.injected_button(8, false);
  driver.real_key("f8", true);
  driver.real_key("numpad8", true);
  driver.real_key("numpad8", false);
  driver.real_key("arrowup", true);
  driver.real_key("arrowup", false);
  driver.real_key("f8", false);

  const std::vector<std::string> expected = {"f8 down",      "numpad8 down", "numpad8 up",
                                             "arrowup down", "arrowup up",   "f8 up"};
  EXPECT_EQ(run.wait_for(expected.size()), expected);
}

TEST(LinuxInputListener, KeysWithoutANameAreNotReported) {
  xtest::XDriver driver;
  ASSERT_TRUE(driver.ready());
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());
  // Pause (evdev 119) and the left Windows key (125) have no name; "a" marks the end.
  for (unsigned code : {119u + 8, 125u + 8}) {
    driver.real_keycode(code, true);
    driver.real_keycode(code, false);
  }
  driver.real_key("a", true);
  driver.real_key("a", false);
  EXPECT_EQ(run.wait_for(2), (std::vector<std::string>{"a down", "a up"}));
}

TEST(LinuxInputListener, ScreenSaverActivationStopsTheSession) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr) << "needs a session bus (dbus-run-session)";
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());
  auto emit = [&](bool active) {
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/ScreenSaver",
                                  "org.freedesktop.ScreenSaver", "ActiveChanged",
                                  g_variant_new("(b)", active ? TRUE : FALSE), nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  };
  // The listener subscribes just after its ready reply: repeat until it has heard.
  emit(false);
  std::vector<std::string> seen;
  for (int i = 0; i < 100 && seen.empty(); ++i) {
    emit(true);
    seen = run.wait_for(1, 50ms);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "session stop");
  // Now subscribed: the screen saver ending stops nothing, starting it stops once more.
  const std::size_t before = run.wait_for(1000, 100ms).size();
  emit(false);
  emit(true);
  EXPECT_EQ(run.wait_for(before + 2, 300ms).size(), before + 1);
  g_object_unref(bus);
}

TEST(LinuxInputListener, ShowRequestReachesOnlyTheRegisteredListener) {
  const std::string name = "listener-test-" + std::to_string(::getpid());
  EXPECT_FALSE(post_show_request(name));  // nobody listens yet
  register_show_request(name);
  {
    ListenerRun run;
    ASSERT_TRUE(run.wait_ready().ok());
    // The request carries the second start's activation, kept for the window.
    testing::EnvironmentOverride launcher("DESKTOP_STARTUP_ID", "launcher-1-host-app-0_TIME77");
    EXPECT_TRUE(post_show_request(name));
    EXPECT_EQ(run.wait_for(1), (std::vector<std::string>{"show"}));
    EXPECT_EQ(take_show_activation(), "launcher-1-host-app-0_TIME77");

    // Another user cannot even reach the socket: its folder is private.
    const auto path = show_socket_path(name, false);
    ASSERT_TRUE(path.has_value());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path->c_str(), sizeof address.sun_path - 1);
    if (::getuid() == 0) {
      const pid_t child = ::fork();
      if (child == 0) {
        if (::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool reached =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::_exit(reached ? 1 : 0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(run.wait_for(2, 300ms).size(), 1u);
    }
    run.stop_and_join();
  }
  EXPECT_FALSE(post_show_request(name));  // the socket went with the listener
  register_show_request("");
}

// A request whose line comes in pieces, and one that never sends it: each shows the window
// once, the first with its activation, the second without one once its time is up; the
// listener closes each connection.
TEST(LinuxInputListener, AShowRequestAtAnyPaceShowsOnce) {
  const std::string name = "listener-pace-test-" + std::to_string(::getpid());
  register_show_request(name);
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());
  struct Case {
    std::vector<std::string> pieces;
    std::string activation;
  };
  const Case cases[] = {{{"_TIME12", "345\n"}, "_TIME12345"}, {{}, ""}};
  std::size_t shows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activation);
    keep_show_activation("_TIME1");  // an older request's
    testing::ShowPeer peer(name);
    ASSERT_TRUE(peer.connected());
    for (const std::string& piece : c.pieces) {
      ASSERT_TRUE(peer.send(piece));
      ASSERT_TRUE(peer.read_by_listener());
    }
    EXPECT_TRUE(peer.closed_by_listener());
    ++shows;
    EXPECT_EQ(run.wait_for(shows).size(), shows);
    EXPECT_EQ(take_show_activation(), c.activation);
  }
  run.stop_and_join();
  register_show_request("");
}

// A callback that throws, for an X key event or a session signal (called from GLib's own
// frames): the listener ends by itself, without a quit request, and hands the exception
// to its thread once its teardown is done.
TEST(LinuxInputListener, AThrowingCallbackEndsTheListenerAfterItsTeardown) {
  xtest::XDriver driver;
  ASSERT_TRUE(driver.ready()) << "needs Xvfb with its keyboard device";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr) << "needs a session bus (dbus-run-session)";
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "key event" : "session signal");
    ThrowingListenerRun run(by_key);
    ASSERT_TRUE(run.wait_ready().ok());
    // Repeated until heard: the session signals are subscribed just after the reply.
    bool ended_alone = false;
    for (int i = 0; i < 100 && !ended_alone; ++i) {
      if (by_key) {
        driver.real_key("f8", true);
        driver.real_key("f8", false);
      } else {
        g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/ScreenSaver",
                                      "org.freedesktop.ScreenSaver", "ActiveChanged",
                                      g_variant_new("(b)", TRUE), nullptr);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      }
      ended_alone = run.ended_within(50ms);
    }
    const std::string how = run.join();
    ASSERT_TRUE(ended_alone);
    EXPECT_EQ(how, "the callback failed");
  }
  g_object_unref(bus);
}

}  // namespace
}  // namespace vorla::platform
