#pragma once
// Starting this program when the user signs in: the per-user Run value on Windows, an XDG
// autostart entry on Linux. Portable header.

#include <filesystem>
#include <memory>
#include <string>

#include "config/result.hpp"
#include "platform/platform.hpp"

namespace vorla::platform {

// The failure sentence when the system tool refuses the change.
inline constexpr const char* STARTUP_UPDATE_FAILED =
    VORLA_SYSTEM_NAME " startup preference could not be updated.";

class StartupRegistration {
 public:
  virtual ~StartupRegistration() = default;
  // Whether the entry exists and starts this executable. Any failure answers false.
  virtual bool query() = 0;
  // Creates (true) or removes (false) the entry. Removing an absent entry succeeds.
  virtual Status set(bool enabled) = 0;
};

// The full path of the running executable, or the system's error text.
Result<std::filesystem::path> executable_path();

// The registration of the running executable. `application_id` names the Linux autostart
// entry; Windows uses its fixed Run value name.
std::unique_ptr<StartupRegistration> native_startup_registration(const std::string& application_id);

}  // namespace vorla::platform
