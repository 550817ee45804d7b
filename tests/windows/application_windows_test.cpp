// The application on the Windows shell, in one process: the real engine with its hooks under
// Wine, the tray's "Stop all macros" and "Quit" as the menu delivers them, the end of the
// loop with the engine's threads joined, a hidden start before the taskbar takes the icon and
// the notice with the engine's error or warning.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/application.hpp"
#include "engine/engine.hpp"
#include "platform/environment.hpp"
#include "platform/input_listener.hpp"
#include "platform/links.hpp"
#include "platform/shell_host.hpp"
#include "support/refusing_taskbar.hpp"
#include "support/scratch_folder.hpp"
#include "support/win32_windows.hpp"

namespace vorla {
namespace {

class NoStartupEntry final : public platform::StartupRegistration {
 public:
  bool query() override { return false; }
  Status set(bool) override { return {}; }
};

HWND own_shell_window() {
  return testing::find_window(GetCurrentProcessId(), L"VorlaMacroShell");
}

AppSystem test_system(const std::filesystem::path& data_dir) {
  AppSystem system;
  system.platform = platform::native_platform();
  system.make_listener = platform::create_input_listener;
  system.startup = std::make_unique<NoStartupEntry>();
  system.links = platform::native_link_opener();
  system.data_dir_override = data_dir;
  system.app_data_folder = platform::app_data_folder;
  return system;
}

TEST(WindowsApplication, TrayStopDisarmsAndQuitEndsWithZeroAndTheEngineJoined) {
  testing::ScratchFolder folder;
  Application application({"vorla-macro.exe", "--start-minimized"}, test_system(folder.path()),
                          generated_context({}, {}));
  auto host = platform::create_shell_host(application.context(), application.handlers());
  ASSERT_TRUE(host) << host.error();
  platform::ShellHost& shell = **host;
  application.attach(shell);

  bool armed = false;
  bool armed_after_stop = true;
  const Result<int> ended = shell.run([&]() -> Status {
    if (Status ready = application.setup(); !ready) return ready;
    const platform::CommandReply toggled =
        application.on_command("toggle_macro", R"({"mode":"drag"})");
    if (!toggled.ok) return error(toggled.payload);
    armed = make_snapshot(*application.state()->engine).armed.has_value();
    HWND window = own_shell_window();
    if (window == nullptr) return error("no shell window");
    PostMessageW(window, WM_COMMAND, 2, 0);  // "Stop all macros"
    shell.run_on_main([&] {
      armed_after_stop = make_snapshot(*application.state()->engine).armed.has_value();
    });
    PostMessageW(window, WM_COMMAND, 3, 0);  // "Quit"
    return {};
  });

  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, 0);
  EXPECT_TRUE(armed);
  EXPECT_FALSE(armed_after_stop);
  AppState& state = *application.state();
  EXPECT_TRUE(state.quitting.load());
  EXPECT_TRUE(state.engine->shut_down.load());
  std::lock_guard lock(state.engine->threads_mutex);
  EXPECT_TRUE(state.engine->threads.empty());
}

}  // namespace
}  // namespace vorla

namespace vorla {
namespace {

// At log-on the taskbar may refuse the icon for a while: a hidden start then shows nothing
// (no box to dismiss at every log-on) and gets its icon once the taskbar takes it.
TEST(WindowsApplication, HiddenStartBeforeTheTaskbarTakesTheIconShowsNothing) {
  testing::ScratchFolder folder;
  testing::RefusingTaskbar taskbar;
  taskbar.answer = testing::RefusingTaskbar::Answer::Refusing;
  Application application({"vorla-macro.exe", "--start-minimized"}, test_system(folder.path()),
                          generated_context({}, {}));
  auto host = platform::create_shell_host(application.context(), application.handlers());
  ASSERT_TRUE(host) << host.error();
  platform::ShellHost& shell = **host;
  application.attach(shell);
  bool retried = false;
  bool taken = false;
  HWND notice = nullptr;
  std::thread driver;

  const Result<int> ended = shell.run([&]() -> Status {
    if (Status ready = application.setup(); !ready) return ready;
    driver = std::thread([&, window = own_shell_window()] {
      retried = taskbar.wait_for(taskbar.adds, 3);
      taskbar.answer = testing::RefusingTaskbar::Answer::Normal;
      taken = taskbar.wait_for(taskbar.taken, 1);
      notice = testing::find_window(GetCurrentProcessId(), L"#32770", true);
      PostMessageW(window, WM_COMMAND, 3, 0);  // "Quit" (which closes a notice too)
    });
    return {};
  });
  if (driver.joinable()) driver.join();

  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, 0);
  EXPECT_TRUE(retried);
  EXPECT_TRUE(taken);
  EXPECT_EQ(notice, nullptr);
}

// The notice stands in for the page, so it tells what the page would: the engine's error,
// else its warning, beside the settings file.
TEST(WindowsApplication, NoticeTellsTheEnginesErrorOrElseItsWarning) {
  const struct {
    const char* name;
    const char* refusal;  // the input hooks' start-up failure; null: they start
    const wchar_t* shown;
  } cases[] = {
      {"settings that could not be loaded", nullptr, L"Saved settings could not be loaded: "},
      {"and hooks that did not start", "Hooks refused by the test.", L"Hooks refused by the test."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder folder;
    std::ofstream(folder.path() / "macro-config.json") << R"({"triggerKey": "nosuchkey"})";
    AppSystem system = test_system(folder.path());
    if (c.refusal != nullptr) {
      system.make_listener = [refusal = std::string(c.refusal)] {
        return Result<std::unique_ptr<platform::InputListener>>(error(refusal));
      };
    }
    Application application({"vorla-macro.exe"}, std::move(system), generated_context({}, {}));
    auto host = platform::create_shell_host(application.context(), application.handlers());
    ASSERT_TRUE(host) << host.error();
    platform::ShellHost& shell = **host;
    application.attach(shell);
    std::wstring text;
    std::thread driver;

    const Result<int> ended = shell.run([&]() -> Status {
      if (Status ready = application.setup(); !ready) return ready;
      driver = std::thread([&, window = own_shell_window()] {
        HWND notice = testing::wait_for_window(GetCurrentProcessId(), L"#32770", true,
                                               std::chrono::seconds(20));
        if (notice != nullptr) text = testing::children_text(notice);
        PostMessageW(window, WM_COMMAND, 3, 0);  // "Quit", which closes the notice
      });
      return {};
    });
    if (driver.joinable()) driver.join();

    ASSERT_TRUE(ended) << ended.error();
    const std::string narrow(text.begin(), text.end());
    EXPECT_NE(text.find(c.shown), std::wstring::npos) << narrow;
    EXPECT_EQ(text.find(L"could not be loaded") != std::wstring::npos, c.refusal == nullptr)
        << narrow;
    EXPECT_NE(text.find((folder.path() / "macro-config.json").wstring()), std::wstring::npos)
        << narrow;
  }
}

}  // namespace
}  // namespace vorla
