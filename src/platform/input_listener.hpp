#pragma once
// The input listener: the system side of the thread "macro-input-events". It watches the
// user's real keyboard keys and extra mouse buttons system-wide, the session (suspend, end
// of session, screen lock) and the show request of a second instance, and reports them
// through callbacks on its own thread. Portable: no system header is included here.
//
// Input that any program injects (the program's own synthetic output included) is never
// reported. Nothing here logs keys or events.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/result.hpp"
#include "platform/platform.hpp"

namespace vorla::platform {

// The listener's way out; every callback runs on the listener thread.
struct ListenerEvents {
  // A real key or button went down or up: a KEY_TABLE name, "mouse4" or "mouse5".
  std::function<void(std::string_view name, bool down)> key;
  // The system is about to suspend, the session is ending, or the screen was locked.
  std::function<void()> session_stop;
  // A second instance asked for the window (see register_show_request).
  std::function<void()> show;
  // The start-up reply, given exactly once: success once the listener watches the input,
  // or the sentence that says why it cannot.
  std::function<void(Status)> ready;
};

class InputListener {
 public:
  virtual ~InputListener() = default;
  // Ends `run`; exists from creation on, so a quit that comes before `run` has begun is
  // never missed.
  virtual std::shared_ptr<ListenerQuit> quit_request() = 0;
  // The listener's body: sets up, replies through `events.ready` and watches until the
  // quit request. Called once, on the listener thread.
  virtual void run(std::shared_ptr<const ListenerEvents> events) = 0;
};

// The listener of the system this program was built for. Error: the system's refusal.
Result<std::unique_ptr<InputListener>> create_input_listener();

// Makes this process the receiver of show requests sent under `name` (Windows: the
// registered window message of that name; Linux: a socket of that name in the user's
// private runtime folder). Called once by the normal start, before the engine threads
// exist; the self-test never calls it, so it receives none.
void register_show_request(const std::string& name);

// Asks the instance registered under `name` to show its window. False when none could be
// reached (Linux) or the request could not be sent (Windows).
bool post_show_request(const std::string& name);

}  // namespace vorla::platform
