// A program ended inside the call that starts its release watcher: the program's own start of
// the watcher runs, but the call that makes the watcher's process is cut at the worst moment,
// with the watcher made and not yet let run. It writes the watcher's process id on standard
// output and waits there until the test ends it.

#include <windows.h>

#include <cstdio>

#include "platform/process.hpp"
#include "platform/windows/release_watcher.hpp"
#include "platform/windows/watcher_process.hpp"

namespace {

BOOL create_and_stop(const wchar_t* path, wchar_t* command, DWORD flags, STARTUPINFOEXW& startup,
                     HANDLE job, PROCESS_INFORMATION& process) {
  // The system's call as far as making the process; the end that lets it run never comes.
  if (!vorla::platform::create_watcher_process(path, command, flags | CREATE_SUSPENDED, startup,
                                               job, process)) {
    return FALSE;
  }
  std::printf("%lu\n", process.dwProcessId);
  std::fflush(stdout);
  Sleep(INFINITE);
  return FALSE;
}

}  // namespace

int main() {
  using namespace vorla;
  if (const auto watched = platform::run_release_watcher(platform::process_arguments(0, nullptr))) {
    return *watched;
  }
  platform::create_watcher = create_and_stop;
  platform::start_release_watcher();
  return 3;
}
