// The program's drag macro held, in a process of its own that a test can kill: it starts the
// release watcher as the program does, arms the drag macro on the real engine and platform,
// presses its trigger ("f") and waits, holding the output ("left"), until it is ended. With
// --refuse-own-job the system refuses the watcher a job of its own, as Windows does inside a
// job that sets UI limits.

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/runner.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/windows/release_watcher.hpp"
#include "platform/windows/watcher_process.hpp"

namespace {

BOOL refuse_own_job(const wchar_t* path, wchar_t* command, DWORD flags, STARTUPINFOEXW& startup,
                    HANDLE job, PROCESS_INFORMATION& process) {
  if (job != nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return vorla::platform::create_watcher_process(path, command, flags, startup, job, process);
}

}  // namespace

int main() {
  using namespace vorla;
  const std::vector<std::string> arguments = platform::process_arguments(0, nullptr);
  if (const auto watched = platform::run_release_watcher(arguments)) return *watched;
  if (arguments.size() > 1 && arguments[1] == "--refuse-own-job") {
    platform::create_watcher = refuse_own_job;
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
