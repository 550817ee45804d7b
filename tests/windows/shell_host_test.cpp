// The Windows shell under Wine: its event loop with tasks and exit requests, the tray icon's
// messages and menu, the icon against a taskbar that refuses it, answers late, is busy or
// announces itself, the notice that stands in for the window, and the box of a failed start.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell_host.hpp"
#include "platform/start_failure.hpp"
#include "support/refusing_taskbar.hpp"
#include "support/scratch_folder.hpp"
#include "support/win32_windows.hpp"

namespace vorla::platform {
namespace {

using namespace std::chrono_literals;

constexpr UINT MSG_TRAY = WM_APP + 3;  // the icon's callback message

AppContext test_context() {
  AppContext context;
  context.product_name = "Vorla Macro";
  context.version = "2.0.1";
  context.windows.push_back(WindowConfig{"main", "Vorla Macro", 1240, 850, 920, 650, 16, 24, 39});
  return context;
}

TraySpec test_tray() {
  return {{{"show", "Show Vorla Macro"}, {"stop", "Stop all macros"}, {"quit", "Quit"}},
          "Vorla Macro \xC2\xB7 test"};
}

// A top-level window of this process with the class name; hidden ones too unless
// `visible_only`.
HWND find_own_window(const wchar_t* class_name, bool visible_only = false) {
  return testing::find_window(GetCurrentProcessId(), class_name, visible_only);
}

HWND wait_for_own_window(const wchar_t* class_name, bool visible_only = false) {
  return testing::wait_for_window(GetCurrentProcessId(), class_name, visible_only, 5s);
}

struct Recorded {
  std::vector<std::string> menu;
  std::vector<TrayIconEvent> icon;
  std::vector<std::optional<int>> exits;
  int refuse_exits = 0;
  int end_requests = 0;
};

ShellHandlers recording(Recorded& recorded) {
  ShellHandlers handlers;
  handlers.tray_menu = [&recorded](std::string_view id) { recorded.menu.emplace_back(id); };
  handlers.tray_icon = [&recorded](const TrayIconEvent& event) {
    recorded.icon.push_back(event);
  };
  handlers.end_requested = [&recorded] { ++recorded.end_requests; };
  handlers.exit_requested = [&recorded](std::optional<int> code) {
    recorded.exits.push_back(code);
    if (recorded.refuse_exits > 0) {
      --recorded.refuse_exits;
      return false;
    }
    return true;
  };
  return handlers;
}

TEST(WindowsShellHost, TrayMessagesReachTheHandlersAndExitEndsTheLoop) {
  Recorded recorded;
  recorded.refuse_exits = 1;
  auto host = create_shell_host(test_context(), recording(recorded));
  ASSERT_TRUE(host) << host.error();
  ShellHost& shell = **host;
  bool task_ran = false;

  const Result<int> ended = shell.run([&]() -> Status {
    if (Status tray = shell.create_tray(test_tray()); !tray) return tray;
    HWND window = find_own_window(L"VorlaMacroShell");
    if (window == nullptr) return error("no shell window");
    // The menu's choices arrive as commands with the item's place in the menu.
    for (WPARAM id : {3, 1, 2, 9}) PostMessageW(window, WM_COMMAND, id, 0);
    for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE,
                       WM_MBUTTONUP, WM_RBUTTONDOWN}) {
      PostMessageW(window, MSG_TRAY, 1, mouse);
    }
    // A polite request to end (taskkill without /F) goes to the program, not DefWindowProc.
    PostMessageW(window, WM_CLOSE, 0, 0);
    shell.request_exit(5);  // refused: the loop goes on
    shell.run_on_main([&] {
      task_ran = true;
      std::thread([&shell] { shell.request_exit(7); }).detach();
    });
    return {};
  });

  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, 7);
  EXPECT_TRUE(task_ran);
  EXPECT_EQ(recorded.menu, (std::vector<std::string>{"quit", "show", "stop"}));
  EXPECT_EQ(recorded.exits, (std::vector<std::optional<int>>{5, 7}));
  EXPECT_EQ(recorded.end_requests, 1);

  using Kind = TrayIconEventKind;
  const struct {
    Kind kind;
    TrayButton button;
    bool released;
  } expected[] = {{Kind::Click, TrayButton::Left, false},  {Kind::Click, TrayButton::Left, true},
                  {Kind::DoubleClick, TrayButton::Left, false}, {Kind::Move, TrayButton::Left, true},
                  {Kind::Click, TrayButton::Middle, true}, {Kind::Click, TrayButton::Right, false}};
  ASSERT_EQ(recorded.icon.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(recorded.icon[i].kind, expected[i].kind) << i;
    EXPECT_EQ(recorded.icon[i].button, expected[i].button) << i;
    EXPECT_EQ(recorded.icon[i].released, expected[i].released) << i;
  }
  // After the loop: tasks are refused.
  EXPECT_FALSE(shell.run_on_main([] {}));
}

TEST(WindowsShellHost, RightButtonOpensTheMenuWithTheThreeItems) {
  Recorded recorded;
  auto host = create_shell_host(test_context(), recording(recorded));
  ASSERT_TRUE(host) << host.error();
  ShellHost& shell = **host;
  std::vector<std::wstring> texts;
  std::thread driver;

  const Result<int> ended = shell.run([&]() -> Status {
    if (Status tray = shell.create_tray(test_tray()); !tray) return tray;
    PostMessageW(find_own_window(L"VorlaMacroShell"), MSG_TRAY, 1, WM_RBUTTONUP);
    driver = std::thread([&] {
      HWND popup = wait_for_own_window(L"#32768", true);
      if (popup != nullptr) {
        auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
          wchar_t text[64] = {};
          GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
          texts.emplace_back(text);
        }
        // Choose the second item with the keyboard, as a user could.
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
          PostMessageW(popup, WM_KEYDOWN, key, 0);
        }
      }
      for (int i = 0; i < 300 && find_own_window(L"#32768", true) != nullptr; ++i) {
        std::this_thread::sleep_for(10ms);
      }
      shell.request_exit(0);
    });
    return {};
  });
  driver.join();

  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"Show Vorla Macro", L"Stop all macros", L"Quit"}));
  EXPECT_EQ(recorded.menu, (std::vector<std::string>{"stop"}));
}


TEST(WindowsShellHost, NoticeStandsInForTheWindowOnceAtATime) {
  testing::ScratchFolder folder;
  const std::filesystem::path profile = folder.path() / "data" / "webview";
  Recorded recorded;
  auto host = create_shell_host(test_context(), recording(recorded));
  ASSERT_TRUE(host) << host.error();
  ShellHost& shell = **host;
  const WindowConfig config = test_context().windows.front();
  std::wstring text;
  int notices = 0;
  std::thread driver;

  const Result<int> ended = shell.run([&]() -> Status {
    if (Status created = shell.create_window(config, profile, WindowStart::Shown); !created) return created;
    driver = std::thread([&] {
      HWND dialog = wait_for_own_window(L"#32770", true);
      if (dialog == nullptr) return shell.request_exit(1);
      text = testing::children_text(dialog);
      // A second show while the notice is up brings the same one forward.
      shell.run_on_main([&] { (void)shell.create_window(config, profile, WindowStart::Shown); });
      std::this_thread::sleep_for(300ms);
      notices = static_cast<int>(
          testing::process_windows(GetCurrentProcessId(), L"#32770", true).size());
      // Quit while the notice is open ends the loop all the same.
      shell.request_exit(0);
    });
    return {};
  });
  driver.join();

  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, 0);
  EXPECT_EQ(notices, 1);
  EXPECT_NE(text.find(L"no window"), std::wstring::npos) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find((folder.path() / "data" / "macro-config.json").wstring()),
            std::wstring::npos);
  EXPECT_TRUE(std::filesystem::is_directory(profile));
  EXPECT_FALSE(shell.window_exists());
  EXPECT_FALSE(shell.show_window());
}

TEST(WindowsShellHost, IconRefusedAtStartIsAddedOnceTheTaskbarTakesIt) {
  testing::RefusingTaskbar taskbar;
  taskbar.answer = testing::RefusingTaskbar::Answer::Refusing;
  Recorded recorded;
  auto host = create_shell_host(test_context(), recording(recorded));
  ASSERT_TRUE(host) << host.error();
  ShellHost& shell = **host;
  HWND window = nullptr;
  bool retried = false;
  bool taken = false;
  bool shown = false;
  std::thread driver;

  const Result<int> ended = shell.run([&]() -> Status {
    if (Status tray = shell.create_tray(test_tray()); !tray) return tray;
    window = find_own_window(L"VorlaMacroShell");
    driver = std::thread([&] {
      // Refused, and the taskbar never announces itself: the add is tried again all the same.
      retried = taskbar.wait_for(taskbar.adds, 3);
      taskbar.answer = testing::RefusingTaskbar::Answer::Normal;
      taken = taskbar.wait_for(taskbar.taken, 1);
      shell.run_on_main([&] {
        shown = shell.tray_icon_shown();
        shell.request_exit(0);
      });
    });
    return {};
  });
  if (driver.joinable()) driver.join();

  ASSERT_TRUE(ended) << ended.error();
  EXPECT_TRUE(retried);
  EXPECT_TRUE(taken);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(testing::RefusingTaskbar::holds_icon(window));
}

// The taskbar announces itself when it restarts (the icons are gone) and on a change of
// resolution or DPI (it kept them): the icon is shown after both, and the end removes it.
TEST(WindowsShellHost, TaskbarAnnouncingItselfKeepsTheIconRemovable) {
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "restarted taskbar" : "taskbar that kept the icon");
    testing::RefusingTaskbar taskbar;
    Recorded recorded;
    auto host = create_shell_host(test_context(), recording(recorded));
    ASSERT_TRUE(host) << host.error();
    ShellHost& shell = **host;
    HWND window = nullptr;
    bool shown = false;
    bool held = false;
    std::thread driver;

    const Result<int> ended = shell.run([&]() -> Status {
      if (Status tray = shell.create_tray(test_tray()); !tray) return tray;
      window = find_own_window(L"VorlaMacroShell");
      driver = std::thread([&] {
        if (!taskbar.wait_for(taskbar.taken, 1)) return shell.request_exit(1);
        if (restarted) testing::RefusingTaskbar::drop_icon(window);
        testing::RefusingTaskbar::announce();
        // Posted after the broadcast, so it runs after the shell handled it.
        shell.run_on_main([&] {
          shown = shell.tray_icon_shown();
          held = testing::RefusingTaskbar::holds_icon(window);
          shell.request_exit(0);
        });
      });
      return {};
    });
    if (driver.joinable()) driver.join();

    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(*ended, 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(held);
    EXPECT_FALSE(testing::RefusingTaskbar::holds_icon(window));
  }
}

// A shell with its tray against the test's taskbar. `drive` runs on a thread of its own with
// the shell and its window, and ends the loop; the host lives on after the run, so that the
// taskbar can be asked whether it still holds the icon.
class TrayRun {
 public:
  testing::RefusingTaskbar taskbar;

  Result<int> run(const std::function<void(ShellHost& shell, HWND window)>& drive) {
    auto host = create_shell_host(test_context(), recording(recorded_));
    if (!host) return error(host.error());
    host_ = std::move(*host);
    std::thread driver;
    const Result<int> ended = host_->run([&]() -> Status {
      if (Status tray = host_->create_tray(test_tray()); !tray) return tray;
      window_ = find_own_window(L"VorlaMacroShell");
      driver = std::thread([&] { drive(*host_, window_); });
      return {};
    });
    if (driver.joinable()) driver.join();
    return ended;
  }

  bool holds_icon() const { return testing::RefusingTaskbar::holds_icon(window_); }

 private:
  Recorded recorded_;
  std::unique_ptr<ShellHost> host_;
  HWND window_ = nullptr;
};

// What the shell says of its icon, asked on its own thread; nothing when it does not answer.
std::optional<bool> icon_shown(ShellHost& shell) {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> future = answer->get_future();
  if (!shell.run_on_main([&shell, answer] { answer->set_value(shell.tray_icon_shown()); })) {
    return std::nullopt;
  }
  if (future.wait_for(20s) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// Whether the shell came to say that its icon is shown within a deadline that only catches a
// hang.
bool comes_to_show_icon(ShellHost& shell) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (icon_shown(shell) != true) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

using Answer = testing::RefusingTaskbar::Answer;

// At log-on a busy taskbar may take the add and answer too late, with a failure: the icon is
// there, so it counts as shown, is not added again, and the end removes it.
TEST(WindowsShellHost, IconTakenDespiteAFailedAddIsShownAndNotAddedAgain) {
  TrayRun tray;
  tray.taskbar.answer = Answer::LateAdd;
  std::optional<bool> shown;
  bool held = false;

  const Result<int> ended = tray.run([&](ShellHost& shell, HWND window) {
    std::this_thread::sleep_for(2500ms);  // a couple of the retry's periods
    shown = icon_shown(shell);
    held = testing::RefusingTaskbar::holds_icon(window);
    shell.request_exit(0);
  });

  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(shown, true);
  EXPECT_TRUE(held);
  EXPECT_EQ(tray.taskbar.adds.load(), 1);
  EXPECT_FALSE(tray.holds_icon());
}

// After the taskbar announced itself having kept the icon, a busy moment fails the add and
// the change alike: the add is retried, the icon counts as shown again once the taskbar
// answers, and the end removes it also when it never did.
TEST(WindowsShellHost, IconKeptThroughABusyAnnouncementIsTakenBackAndRemoved) {
  for (const bool answers_again : {true, false}) {
    SCOPED_TRACE(answers_again ? "the taskbar answers again" : "busy to the end");
    TrayRun tray;
    bool retried = false;
    bool shown_again = false;
    bool held = false;

    const Result<int> ended = tray.run([&](ShellHost& shell, HWND window) {
      if (!tray.taskbar.wait_for(tray.taskbar.taken, 1)) return shell.request_exit(1);
      tray.taskbar.answer = Answer::Busy;
      testing::RefusingTaskbar::announce();
      retried = tray.taskbar.wait_for(tray.taskbar.adds, 3);  // the announcement's and a retry
      if (answers_again) {
        tray.taskbar.answer = Answer::Normal;
        shown_again = comes_to_show_icon(shell);
      }
      held = testing::RefusingTaskbar::holds_icon(window);
      shell.request_exit(0);
    });

    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(*ended, 0);
    EXPECT_TRUE(retried);
    EXPECT_EQ(shown_again, answers_again);
    EXPECT_TRUE(held);
    EXPECT_FALSE(tray.holds_icon());
  }
}

TEST(WindowsShellHost, StartFailureIsShownInABox) {
  std::thread failing(
      [] { report_start_failure("Vorla Macro", "Failed to setup app: the test's failure"); });
  HWND box = wait_for_own_window(L"#32770", true);
  std::wstring title(64, L'\0');
  std::wstring text;
  if (box != nullptr) {
    title.resize(static_cast<std::size_t>(GetWindowTextW(box, title.data(), 64)));
    text = testing::children_text(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  failing.join();  // returns once the box is closed
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(title, L"Vorla Macro");
  EXPECT_NE(text.find(L"Failed to setup app: the test's failure"), std::wstring::npos);
}

TEST(WindowsShellHost, SetupErrorEndsTheLoopWithIt) {
  Recorded recorded;
  auto host = create_shell_host(test_context(), recording(recorded));
  ASSERT_TRUE(host) << host.error();
  const Result<int> ended = (*host)->run([] { return Status(error("no engine")); });
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "no engine");
  EXPECT_TRUE(recorded.exits.empty());
}

}  // namespace
}  // namespace vorla::platform
