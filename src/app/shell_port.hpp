#pragma once
// What the window, tray and run-loop layer offers the commands: the operations on the
// window that sent a command, the end of the application, and the pushed status event.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "config/result.hpp"
#include "engine/engine.hpp"

namespace vorla {

inline constexpr const char* STATUS_EVENT = "macro-status";

class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // On the window that sent the command. Errors are the shell's own display text.
  virtual Status minimize_window() = 0;
  virtual Status hide_window() = 0;
  // Gone at once with its page, without a close request to the program.
  virtual Status destroy_window() = 0;
  virtual Result<bool> window_maximized() = 0;
  virtual Status maximize_window() = 0;
  virtual Status unmaximize_window() = 0;

  // Asks the event loop to end the application with this exit code (ending the process
  // itself when the loop cannot take the request).
  virtual void request_exit(int code) = 0;

  // Whether the notification-area icon is shown now, so that the window can go to the tray.
  virtual bool tray_icon_shown() = 0;

  // Whether the main window exists now.
  virtual bool main_window_exists() = 0;
  // Emits an event with a JSON payload to the main window's page; failures are dropped.
  virtual void emit_to_main(std::string_view event, std::string payload) = 0;
};

// The newest snapshot delivered to the page. Snapshots arrive from several threads at once;
// one taken before the last delivered one is stale and is dropped, so the page never ends
// on an older state than the engine's.
struct StatusOrder {
  std::mutex mutex;
  std::uint64_t delivered = 0;  // the sequence number of the last snapshot delivered
};

// The application's status callback: the snapshot as "macro-status" to the page while the
// window exists; dropped otherwise (a page created later asks with get_state), and dropped
// when a newer one has already been delivered. `emit_to_main` runs under the order's lock,
// so it must only hand the event over, never call back into the engine.
void push_status(ShellPort& shell, StatusOrder& order, const StatusSnapshot& snapshot);

}  // namespace vorla
