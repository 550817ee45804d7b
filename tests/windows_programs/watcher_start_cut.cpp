// A program ended inside the call that starts its release watcher: the program's own start of
// the watcher runs, but its CreateProcessW is cut at the worst moment, with the watcher made
// and not yet let run. It writes the watcher's process id on standard output and waits there
// until the test ends it.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/process.hpp"
#include "platform/windows/release_watcher.hpp"

namespace {

decltype(&CreateProcessW) system_create_process = nullptr;

BOOL WINAPI create_and_stop(LPCWSTR application, LPWSTR command, LPSECURITY_ATTRIBUTES process,
                            LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                            LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                            LPPROCESS_INFORMATION information) {
  // The system's call as far as making the process; the end that lets it run never comes.
  if (!system_create_process(application, command, process, thread, inherit,
                             flags | CREATE_SUSPENDED, environment, folder, startup, information)) {
    return FALSE;
  }
  std::printf("%lu\n", information->dwProcessId);
  std::fflush(stdout);
  Sleep(INFINITE);
  return FALSE;
}

// Points this executable's import of kernel32's CreateProcessW at create_and_stop.
bool cut_create_process() {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    if (_stricmp(reinterpret_cast<char*>(base + dll->Name), "kernel32.dll") != 0) continue;
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* named = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), "CreateProcessW") != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                          &protection)) {
        return false;
      }
      system_create_process = reinterpret_cast<decltype(&CreateProcessW)>(slot->u1.Function);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(&create_and_stop);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

}  // namespace

int main() {
  using namespace vorla;
  if (const auto watched = platform::run_release_watcher(platform::process_arguments(0, nullptr))) {
    return *watched;
  }
  if (!cut_create_process()) return 2;
  platform::start_release_watcher();
  return 3;
}
