// The program's drag macro held, in a process of its own that a test can kill: it starts the
// release watcher as the program does, arms the drag macro on the real engine and platform,
// presses its trigger ("f") and waits, holding the output ("left"), until it is ended.

#include <windows.h>

#include <thread>

#include "engine/engine.hpp"
#include "engine/runner.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/windows/release_watcher.hpp"

int main() {
  using namespace vorla;
  if (const auto watched = platform::run_release_watcher(platform::process_arguments(0, nullptr))) {
    return *watched;
  }
  if (!platform::start_release_watcher()) return 2;
  auto created =
      create_engine(default_config(), [](StatusSnapshot) {}, [] {}, platform::native_platform());
  if (!created.ok()) return 3;
  std::shared_ptr<Engine> engine = std::move(created->engine);
  mark_hooks_ready(*engine);
  add_engine_thread(
      *engine, std::thread(worker_loop, std::move(created->jobs), std::weak_ptr<Engine>(engine)));
  if (!arm_macro(*engine, Mode::Drag).ok()) return 4;
  handle_key(*engine, "f", true, false);
  Sleep(INFINITE);
}
