#pragma once
// Starting the engine's two threads: the worker "macro-timing" and the input listener
// "macro-input-events", and the listener's one-shot start-up reply, read with a 5-second
// deadline.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "config/result.hpp"
#include "engine/engine.hpp"
#include "platform/input_listener.hpp"

namespace vorla {

inline constexpr const char* WORKER_THREAD_NAME = "macro-timing";
inline constexpr const char* LISTENER_THREAD_NAME = "macro-input-events";
inline constexpr const char* HOOKS_DID_NOT_INITIALIZE = "Input hooks did not initialize.";
inline constexpr std::chrono::seconds HOOKS_READY_DEADLINE{5};

// The listener's start-up reply: sent at most once; a reply sent after the receiver has
// gone is dropped.
class HooksReply {
 public:
  class Sender;
  class Receiver;
  static std::pair<Sender, Receiver> make();

 private:
  struct Slot {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Status> reply;
    bool sender_gone = false;
  };
};

class HooksReply::Sender {
 public:
  Sender(Sender&&) = default;
  Sender& operator=(Sender&&) = default;
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender();
  // Only the first reply counts.
  void send(Status reply);

 private:
  friend class HooksReply;
  explicit Sender(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<Slot> slot_;
};

class HooksReply::Receiver {
 public:
  // The reply, or none when `deadline` passed or the sender went away without replying.
  std::optional<Status> wait(std::chrono::steady_clock::duration deadline);

 private:
  friend class HooksReply;
  explicit Receiver(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<Slot> slot_;
};

// Starts the worker with `jobs` and the listener, records both threads and the listener's
// quit request on the engine (the quit request before the listener thread exists), then
// waits for the listener: success marks the engine ready; a failure text or no reply
// within 5 seconds is recorded with stop_with_error. Error: the system's description of a
// thread that could not be created.
Status start_engine_threads(const std::shared_ptr<Engine>& engine, JobReceiver jobs,
                            std::unique_ptr<platform::InputListener> listener);

// Waits at most 5 seconds for the listener's reply.
std::optional<Status> wait_hooks_ready(HooksReply::Receiver& reply);

// The body of "macro-input-events": runs the listener, passing key events to handle_key,
// session stops to request_stop (after forgetting the held keys, whose releases the
// listener may never see) and show requests to the engine's show callback. Holds the
// engine only weakly.
void run_input_listener(std::weak_ptr<Engine> engine, HooksReply::Sender reply,
                        std::unique_ptr<platform::InputListener> listener);

}  // namespace vorla
