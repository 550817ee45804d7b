// The tray item and the watcher on the session bus: the registration never holds up the
// start, and a watcher that answers late or refuses at first still ends up showing the icon.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "linux/tray_host_process.hpp"
#include "platform/linux/tray_sni.hpp"

namespace vorla::platform {
namespace {

// Runs the main loop until `done` holds; false when it has not within a limit that only
// catches a hang.
template <typename Condition>
bool run_until(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Wakes the loop now and then: the stand-in's output does not.
  const guint tick = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                   nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return done();
}

// The item with what it told the program, in order.
struct Tray {
  StatusNotifierTray item;
  std::vector<std::string> told;

  bool start() {
    StatusNotifierTray::Callbacks callbacks;
    callbacks.shown = [this] { told.push_back("shown"); };
    callbacks.lost = [this] { told.push_back("lost"); };
    std::string reason;
    return item.start({{{"quit", "Quit"}}, "Vorla Macro"}, "Vorla Macro", {},
                      std::move(callbacks), reason);
  }
};

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(TrayRegistration, AHungWatcherHoldsUpNeitherTheStartNorTheProgramsWayBack) {
  testing::TrayHostProcess host({"--delay", "3600000"});
  ASSERT_TRUE(host.ready()) << "the stand-in tray host did not start";
  Tray tray;
  ASSERT_TRUE(tray.start());
  // The start asked the watcher nothing, so it waited for nothing: the registration goes
  // out from the loop.
  EXPECT_TRUE(host.lines().empty()) << host.lines().front();
  EXPECT_TRUE(tray.item.pending());
  ASSERT_TRUE(run_until([&] { return !host.lines().empty(); }));
  EXPECT_EQ(host.lines().front(), "asked " + tray.item.bus_name());
  // The answer does not come: once the start's wait is over the program hears that no tray
  // host shows the icon (a hidden start makes its window then).
  ASSERT_TRUE(run_until([&] { return !tray.told.empty(); }));
  EXPECT_EQ(tray.told, std::vector<std::string>{"lost"});
  EXPECT_FALSE(tray.item.pending());
  EXPECT_FALSE(tray.item.shown());
}

TEST(TrayRegistration, ALateOrRefusedRegistrationEndsWithTheIconShown) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"answered after the start's wait", {"--delay", "3000"}},
      {"refused twice, then taken", {"--refuse", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TrayHostProcess host(c.options);
    ASSERT_TRUE(host.ready()) << "the stand-in tray host did not start";
    Tray tray;
    ASSERT_TRUE(tray.start());
    EXPECT_TRUE(run_until([&] { return tray.item.shown(); }));
    EXPECT_TRUE(has(host.lines(), tray.item.bus_name()));  // the watcher took it
    // First without the icon (the window is the way back), then with it.
    EXPECT_EQ(tray.told, (std::vector<std::string>{"lost", "shown"}));
  }
}

}  // namespace
}  // namespace vorla::platform
