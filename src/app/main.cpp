// The program's entry point: the self-test when asked for; otherwise one instance per user
// session, the window shell with its tray, and the macros behind them.
//
// Exit codes: 0 a normal end (Quit, win_close, SIGINT/SIGTERM) or a second instance that
// handed over to the first; 1 setup failed, the single-instance claim could not be made, the
// self-test failed, or (Windows) the release watcher's switch came without its two handles;
// 101 the shell could not be started.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/page_assets.hpp"
#include "app/self_test.hpp"
#include "app/settings_files.hpp"
#include "app/sized_thread.hpp"
#include "platform/environment.hpp"
#include "platform/input_listener.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/shell_host.hpp"
#include "platform/start_failure.hpp"
#include "platform/startup.hpp"
#ifdef _WIN32
#include "platform/windows/release_watcher.hpp"
#else
#include "platform/linux/display_open.hpp"
#include "platform/linux/release_watcher.hpp"
#include "platform/linux/x_output.hpp"
#endif

namespace {

constexpr std::size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;

[[noreturn]] void stop(const std::string& message, int code) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(nullptr);
  std::_Exit(code);
}

// A failed start of the window program, also told where the user sees it.
[[noreturn]] void fail_start(const std::string& message, int code) {
  vorla::platform::report_start_failure(vorla::PRODUCT_NAME, message);
  std::fflush(nullptr);
  std::_Exit(code);
}

vorla::SelfTestSystem native_system() {
  return {vorla::platform::native_platform(), vorla::platform::create_input_listener};
}

vorla::AppSystem native_app_system() {
  using vorla::platform::environment_path;
  vorla::AppSystem system;
  system.platform = vorla::platform::native_platform();
  system.make_listener = vorla::platform::create_input_listener;
  system.startup = vorla::platform::native_startup_registration(vorla::APPLICATION_ID);
  system.links = vorla::platform::native_link_opener();
  system.data_dir_override = environment_path(vorla::DATA_DIR_VARIABLE);
  system.legacy_root = environment_path(vorla::LEGACY_ROOT_VARIABLE);
  system.app_data_folder = vorla::platform::app_data_folder;
  return system;
}

int app_main(std::vector<std::string> arguments) {
#ifdef _WIN32
  // Started by the first instance to release what it holds when it ends.
  if (const auto watched = vorla::platform::run_release_watcher(arguments)) return *watched;
#endif
  if (const auto report = vorla::self_test_report_path(arguments)) {
    const int code = vorla::run_self_test(*report, native_system());
    // On a failure the engine's threads may still run: end without waiting for them.
    std::fflush(nullptr);
    std::_Exit(code);
  }

  const auto claim = vorla::platform::claim_single_instance(vorla::INSTANCE_BASE_NAME);
  if (!claim) stop("vorla-macro: " + claim.error(), 1);
  if (*claim == vorla::platform::InstanceClaim::AlreadyRunning) return 0;
  // The first instance, before any thread exists: nothing this program presses may outlive it
  vorla::platform::start_release_watcher();
#ifndef _WIN32
  // and nothing a killed earlier run left pressed stays down.
  vorla::platform::xtest::release_held();
  // Also before any thread exists: a display that cannot be opened is reported by the shell.
  vorla::platform::open_display_without_gl();
#endif

  // The application context, built on a thread of its own with a roomy stack.
  std::optional<vorla::platform::AppContext> context;
  const auto built = vorla::run_on_sized_thread(CONTEXT_STACK_BYTES, [&context] {
    context = vorla::generated_context(vorla::embedded_page_assets(), vorla::embedded_icon_pngs());
  });
  if (!built) fail_start("unable to create thread with 8MiB stack: " + built.error(), 101);
  if (*built == vorla::SizedThreadEnd::Failed || !context) {
    fail_start("vorla-macro: the application context failed during its creation", 101);
  }

  vorla::Application application(std::move(arguments), native_app_system(), *context);
  auto host = vorla::platform::create_shell_host(std::move(*context), application.handlers());
  if (!host) fail_start(std::string("Could not start Vorla Macro: ") + host.error(), 101);
  application.attach(**host);

  const vorla::Result<int> ended = (*host)->run([&application] { return application.setup(); });
  if (!ended) fail_start("Failed to setup app: " + ended.error(), 1);
  std::fflush(nullptr);
  // The engine has been shut down on every way here; the shell's and the system's libraries
  // are not torn down piece by piece.
  std::_Exit(*ended);
}

}  // namespace

#ifdef _WIN32
extern "C" int wWinMain(void*, void*, wchar_t*, int) {
  return app_main(vorla::platform::process_arguments(0, nullptr));
}
#else
int main(int argc, char** argv) {
  return app_main(vorla::platform::process_arguments(argc, argv));
}
#endif
