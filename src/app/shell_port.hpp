#pragma once
// What the window, tray and run-loop layer offers the commands: the operations on the
// window that sent a command, the end of the application, and the pushed status event.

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

  // Whether the main window exists now.
  virtual bool main_window_exists() = 0;
  // Emits an event with a JSON payload to the main window's page; failures are dropped.
  virtual void emit_to_main(std::string_view event, std::string payload) = 0;
};

// The application's status callback: the snapshot as "macro-status" to the page while the
// window exists; dropped otherwise (a page created later asks with get_state).
void push_status(ShellPort& shell, const StatusSnapshot& snapshot);

}  // namespace vorla
