// The Linux input listener on its own (no engine): real keys reach it, injected ones never
// do, the session's lock signal and the show request arrive, and the quit ends it.

#include "platform/input_listener.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "linux/show_peer.hpp"
#include "linux/x_support.hpp"
#include "native/listener_tests.hpp"
#include "platform/linux/activation.hpp"
#include "platform/linux/input_listener_linux.hpp"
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

// Lowers this process's descriptor limit and, with `left` 0 or more, fills its table so
// that only that many are free; gives all back when it goes.
class DescriptorLimit {
 public:
  DescriptorLimit(rlim_t limit, int left) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    lowered_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    if (left < 0) return;
    for (int fd = ::dup(STDERR_FILENO); fd >= 0; fd = ::dup(STDERR_FILENO)) fillers_.push_back(fd);
    for (int i = 0; i < left && !fillers_.empty(); ++i) {
      ::close(fillers_.back());
      fillers_.pop_back();
    }
  }
  ~DescriptorLimit() {
    for (const int fd : fillers_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  bool lowered() const { return lowered_; }
  // The limit that this process had before.
  const rlimit& saved() const { return saved_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
  std::vector<int> fillers_;
};

// A connection that could not be taken (no descriptor left) pauses the accepts: the
// listening socket is left out of the poll until the pause ends. At any time a turn starts,
// before, at or after that end, the poll watches the socket or wakes by itself when the
// pause ends, so a request waiting to be taken never waits for unrelated input.
TEST(ShowServer, APollLeavesThePausedSocketOutOnlyUntilThePauseEnds) {
  using Clock = std::chrono::steady_clock;
  const std::string name = "show-pause-test-" + std::to_string(::getpid());
  ShowServer server;
  ASSERT_TRUE(server.open(name));
  testing::ShowPeer peer(name);
  ASSERT_TRUE(peer.connected());
  std::vector<pollfd> fds;
  const auto first_try = Clock::now();
  {
    DescriptorLimit limit(256, 0);
    ASSERT_TRUE(limit.lowered());
    server.prepare_poll(fds, first_try);
    ASSERT_EQ(::poll(fds.data(), fds.size(), 5000), 1);
    EXPECT_EQ(server.take_requests(fds.data()), 0);
  }
  const auto tried = Clock::now();
  const int listening = fds[0].fd;
  struct Turn {
    bool polled;
    int timeout;
  };
  auto turn_at = [&](Clock::time_point now) {
    fds.clear();
    const int timeout = server.prepare_poll(fds, now);
    return Turn{fds.at(0).fd == listening, timeout};
  };
  // The pause's end to the nanosecond, the first time at which the socket is polled: it
  // lasts a second from the failed accept.
  Clock::time_point paused = first_try;
  Clock::time_point end = tried + 1s;
  while (end - paused > 1ns) {
    const auto middle = paused + (end - paused) / 2;
    (turn_at(middle).polled ? end : paused) = middle;
  }
  const std::chrono::nanoseconds offsets[] = {-900ms, -1ms, -1us, -1ns, 0ns, 1ns, 1us, 1ms, 1s};
  for (const auto offset : offsets) {
    SCOPED_TRACE(std::to_string(offset.count()) + " ns from the pause's end");
    const auto now = end + offset;
    const Turn turn = turn_at(now);
    if (turn.polled) continue;
    ASSERT_GE(turn.timeout, 0) << "neither the socket nor a timeout";
    // The poll wakes at the end, not a millisecond later.
    const auto late = std::chrono::nanoseconds(now + std::chrono::milliseconds(turn.timeout) - end);
    EXPECT_GE(late.count(), 0);
    EXPECT_LT(late, 1ms) << late.count() << " ns";
  }
}

// Another process of this user that opens `count` connections to the show socket, one
// after the other, each waiting for its turn, and never sends a byte on any. It ends, and
// with it all its connections, when this goes. It counts the connections it made in memory
// shared with this process (not a pipe, which would take descriptors of this process).
class SilentFlood {
 public:
  SilentFlood(const std::string& path, int count, const rlimit& limit) {
    void* shared =
        ::mmap(nullptr, sizeof(Count), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    connected_ = new (shared) Count(0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    child_ = ::fork();
    if (child_ != 0) return;
    // Only system calls here: this process is a fork of a threaded one.
    ::close_range(3, ~0U, 0);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(1);
      }
      connected_->fetch_add(1, std::memory_order_relaxed);
    }
    for (;;) ::pause();
  }
  ~SilentFlood() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (connected_ != nullptr) ::munmap(connected_, sizeof(Count));
  }
  SilentFlood(const SilentFlood&) = delete;
  SilentFlood& operator=(const SilentFlood&) = delete;

  bool started() const { return child_ > 0; }
  // The connections made so far.
  int connected() const { return connected_->load(std::memory_order_relaxed); }

 private:
  using Count = std::atomic<int>;
  static_assert(Count::is_always_lock_free, "shared between processes");
  Count* connected_ = nullptr;
  pid_t child_ = -1;
};

// The descriptors this process has open; all that `limit` allows when none is left to look.
std::size_t open_descriptors(std::size_t limit = 256) {
  std::error_code failed;
  std::size_t count = 0;
  for (auto entry = std::filesystem::directory_iterator("/proc/self/fd", failed);
       !failed && entry != std::filesystem::directory_iterator(); entry.increment(failed)) {
    ++count;
  }
  return failed ? limit : count;
}

// 400 silent connections of this user, while the process may open at most 256 descriptors,
// and again with only two of them free, so that taking a connection fails: the listener
// holds at most 8 of them at once (the others wait to be taken), its loop keeps waiting
// instead of turning on a socket it cannot serve, and once the flood is over a show request
// shows the window once, with its activation. Each case first waits until the flood is
// there: more connections made than the listener holds, and the listener full (8 held) or,
// with two descriptors free, failing to take one.
TEST(LinuxInputListener, AFloodOfSilentRequestsNeitherSpinsTheLoopNorHoldsDescriptors) {
  const std::string name = "listener-flood-test-" + std::to_string(::getpid());
  register_show_request(name);
  ListenerRun run;
  ASSERT_TRUE(run.wait_ready().ok());
  const auto path = show_socket_path(name, false);
  ASSERT_TRUE(path.has_value());
  struct Case {
    const char* what;
    int free_descriptors;  // -1: as many as the limit leaves
  };
  const Case cases[] = {{"a limit of 256 descriptors", -1}, {"two descriptors free", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t most_open = 0;
    {
      DescriptorLimit limit(256, c.free_descriptors);
      ASSERT_TRUE(limit.lowered());
      const std::uint64_t failed_before = show_accepts_failed();
      SilentFlood flood(*path, 400, limit.saved());
      ASSERT_TRUE(flood.started());
      auto flooded = [&] {
        const bool listener_full = c.free_descriptors < 0 ? show_requests_held() == 8
                                                          : show_accepts_failed() > failed_before;
        return flood.connected() > 8 && listener_full;
      };
      bool on = flooded();
      for (int i = 0; i < 1000 && !on; ++i) {
        std::this_thread::sleep_for(10ms);
        on = flooded();
      }
      ASSERT_TRUE(on) << flood.connected() << " connections made, " << show_requests_held()
                      << " held, " << show_accepts_failed() - failed_before << " failed accepts";
      const std::uint64_t first_turn = listener_loop_turns();
      for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        // With no descriptor free the table itself bounds them, and none is left to count.
        if (c.free_descriptors < 0) most_open = std::max(most_open, open_descriptors());
      }
      EXPECT_LT(listener_loop_turns() - first_turn, 500u) << "in one second";
    }
    // Every connection of the flood ends now, each showing the window: wait until they have.
    std::size_t shows = run.wait_for(0).size();
    for (std::size_t now = run.wait_for(shows + 1, 300ms).size(); now != shows;
         now = run.wait_for(shows + 1, 300ms).size()) {
      shows = now;
    }
    // Counted now that none is held: the listener opens its session buses after its reply.
    if (c.free_descriptors < 0) {
      EXPECT_LE(most_open, open_descriptors() + 8) << "held at once";
    }
    testing::ShowPeer peer(name);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send("_TIME99\n"));
    EXPECT_TRUE(peer.closed_by_listener());
    EXPECT_EQ(run.wait_for(shows + 2, 300ms).size(), shows + 1);
    EXPECT_EQ(take_show_activation(), "_TIME99");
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
