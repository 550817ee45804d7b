// The program's entry point: the self-test when asked for, otherwise the macros.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/self_test.hpp"
#include "app/settings_files.hpp"
#include "config/config.hpp"
#include "engine/engine.hpp"
#include "engine/engine_threads.hpp"
#include "platform/environment.hpp"
#include "platform/input_listener.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#ifndef _WIN32
#include "platform/linux/release_watcher.hpp"
#include "platform/linux/stop_signals.hpp"
#include "platform/linux/x_output.hpp"
#endif

namespace {

vorla::SelfTestSystem native_system() {
  return {vorla::platform::native_platform(), vorla::platform::create_input_listener};
}

#ifndef _WIN32
// The stored settings, or the defaults with a warning when they fail to load.
vorla::LoadedSettings stored_settings() {
  using vorla::platform::environment_path;
  const auto data_dir = vorla::choose_data_dir(environment_path(vorla::DATA_DIR_VARIABLE),
                                               vorla::platform::app_data_folder());
  if (!data_dir) return {vorla::default_config(), data_dir.error(), {}};
  return vorla::load_settings(data_dir.value(), environment_path(vorla::LEGACY_ROOT_VARIABLE));
}

// Until the window exists: the macros with the stored settings, headless, until the process
// is asked to stop (Ctrl+C, SIGTERM, SIGHUP or SIGQUIT).
int run_headless() {
  // Before any thread exists: nothing this program presses may outlive it.
  vorla::platform::start_release_watcher();
  vorla::platform::xtest::release_held();
  vorla::LoadedSettings settings = stored_settings();
  if (!settings.warning.empty()) {
    std::fprintf(stderr, "vorla-macro: %s\n", settings.warning.c_str());
  }
  auto created = vorla::create_engine(
      std::move(settings.config), vorla::ignore_status, [] {}, vorla::platform::native_platform());
  if (!created) {
    std::fprintf(stderr, "vorla-macro: %s\n", created.error().c_str());
    return 1;
  }
  auto engine = std::move(created->engine);
  auto listener = vorla::platform::create_input_listener();
  if (!listener) {
    std::fprintf(stderr, "vorla-macro: %s\n", listener.error().c_str());
    return 1;
  }
  vorla::platform::catch_stop_signals();
  const vorla::Status started =
      vorla::start_engine_threads(engine, std::move(created->jobs), std::move(listener.value()));
  const vorla::StatusSnapshot state = vorla::make_snapshot(*engine);
  if (!started || !state.ready) {
    std::fprintf(stderr, "vorla-macro: %s\n",
                 started ? state.error.c_str() : started.error().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  const vorla::Config& config = state.config;
  std::fprintf(stderr,
               "Vorla Macro runs without its window. %s arms and disarms the %s macro "
               "(drag trigger %s, double-edit trigger %s); Escape stops; Ctrl+C quits.\n",
               config.toggleKey.c_str(),
               config.selectedMode == vorla::Mode::Drag ? "drag" : "double-edit",
               config.drag.triggerKey.c_str(), config.doubleEdit.triggerKey.c_str());
  vorla::platform::wait_for_stop_signal();
  vorla::shutdown_engine(*engine);
  return 0;
}

#endif

int app_main(const std::vector<std::string>& arguments) {
  if (const auto report = vorla::self_test_report_path(arguments)) {
    const int code = vorla::run_self_test(*report, native_system());
    // On a failure the engine's threads may still run: end without waiting for them.
    std::fflush(nullptr);
    std::_Exit(code);
  }
#ifdef _WIN32
  return 0;
#else
  return run_headless();
#endif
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
