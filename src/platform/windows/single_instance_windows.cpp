// One instance per Windows session: a named mutex in the session-local namespace. A second
// process of the session finds it and broadcasts the registered show message, which the
// first instance's listener window receives.

#include <windows.h>

#include "platform/input_listener.hpp"
#include "platform/shell_host.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/win32_handle.hpp"

namespace vorla::platform {

Result<InstanceClaim> claim_single_instance(const std::string& base_name) {
  const std::wstring mutex_name = L"Local\\" + to_wide(base_name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
  const DWORD created = GetLastError();
  // Access denied: the mutex exists, made by an instance of this session that runs with
  // other rights (another integrity level), so it is running. Any other failure means the
  // check cannot be made: say so rather than start a second instance or end silently.
  if (mutex == nullptr && created != ERROR_ACCESS_DENIED) {
    return error("Could not check for another running instance: " + windows_error_text(created));
  }

  const std::string show_name = base_name + ".Show";
  register_show_request(show_name);
  if (mutex == nullptr || created == ERROR_ALREADY_EXISTS) {
    post_show_request(show_name);  // nobody may be listening yet: the result does not matter
    if (mutex != nullptr) CloseHandle(mutex);
    return InstanceClaim::AlreadyRunning;
  }
  // The first instance keeps the handle for the life of the process; the system releases
  // the mutex when the process ends.
  return InstanceClaim::First;
}

}  // namespace vorla::platform
