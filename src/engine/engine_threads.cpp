#include "engine/engine_threads.hpp"

#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/runner.hpp"

namespace vorla {

std::pair<HooksReply::Sender, HooksReply::Receiver> HooksReply::make() {
  auto slot = std::make_shared<Slot>();
  return {Sender(slot), Receiver(slot)};
}

HooksReply::Sender::~Sender() {
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  slot_->sender_gone = true;
  slot_->changed.notify_all();
}

void HooksReply::Sender::send(Status reply) {
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  if (!slot_->reply) slot_->reply = std::move(reply);
  slot_->changed.notify_all();
}

std::optional<Status> HooksReply::Receiver::wait(std::chrono::steady_clock::duration deadline) {
  std::unique_lock lock(slot_->mutex);
  slot_->changed.wait_for(lock, deadline,
                          [&] { return slot_->reply.has_value() || slot_->sender_gone; });
  return slot_->reply;
}

std::optional<Status> wait_hooks_ready(HooksReply::Receiver& reply) {
  return reply.wait(HOOKS_READY_DEADLINE);
}

namespace {

// What the listener's callbacks share: the engine (weakly), the listener's quit request,
// and whether a callback has failed. After a failure the callbacks do nothing and the
// listener is asked to end.
struct ListenerGuard {
  std::weak_ptr<Engine> engine;
  std::shared_ptr<platform::ListenerQuit> quit;
  std::atomic<bool> failed{false};

  // Runs one callback's work; an exception in it ends the listener, never the process (the
  // hooks call in from the system's own frames, which it must not unwind).
  template <typename Work>
  void run(Work&& work) noexcept {
    if (failed.load()) return;
    try {
      if (const auto strong = engine.lock()) work(*strong);
    } catch (...) {
      fail();
    }
  }

  void fail() noexcept {
    if (failed.exchange(true)) return;
    if (const auto strong = engine.lock()) {
      engine_thread_lost(*strong, LISTENER_STOPPED_UNEXPECTEDLY, false);
    }
    try {
      if (quit) quit->quit();
    } catch (...) {
    }
  }
};

}  // namespace

void run_input_listener(std::weak_ptr<Engine> engine, HooksReply::Sender reply,
                        std::unique_ptr<platform::InputListener> listener) {
  auto guard = std::make_shared<ListenerGuard>();
  guard->engine = engine;
  guard->quit = listener->quit_request();
  auto events = std::make_shared<platform::ListenerEvents>();
  events->key = [guard](std::string_view name, bool down) {
    guard->run([&](Engine& strong) { handle_key(strong, name, down, own_window_focused(strong)); });
  };
  events->session_stop = [guard] {
    guard->run([](Engine& strong) {
      // Keys held now may be released while the session is locked or asleep, unseen;
      // forget them so their next press counts.
      lock_state(strong)->held_keys.clear();
      request_stop(strong);
    });
  };
  events->show = [guard] {
    guard->run([](Engine& strong) {
      if (strong.show_callback) strong.show_callback();
    });
  };
  auto shared_reply = std::make_shared<HooksReply::Sender>(std::move(reply));
  events->ready = [shared_reply](Status status) { shared_reply->send(std::move(status)); };
  try {
    listener->run(std::move(events));
  } catch (...) {
    // The listener's own loop failed: the starter, if it still waits, hears so at once.
    try {
      shared_reply->send(error(LISTENER_STOPPED_UNEXPECTEDLY));
    } catch (...) {
    }
    guard->fail();
  }
}

Status start_engine_threads(const std::shared_ptr<Engine>& engine, JobReceiver jobs,
                            std::unique_ptr<platform::InputListener> listener) {
  // Each thread holds the platform, never the engine itself.
  const std::shared_ptr<platform::Platform> system = engine->platform;
  std::weak_ptr<Engine> for_worker = engine;
  try {
    add_engine_thread(*engine, std::thread([system, handoff = engine->handoff,
                                            jobs = std::move(jobs),
                                            for_worker = std::move(for_worker)]() mutable {
      const std::weak_ptr<Engine> lost = for_worker;
      // Nothing is drawn to this thread once it is on its way out.
      struct Worker {
        platform::WorkerHandoff& handoff;
        explicit Worker(platform::WorkerHandoff& h) : handoff(h) { handoff.enter_worker(); }
        ~Worker() { handoff.leave_worker(); }
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;
      };
      try {
        system->name_current_thread(WORKER_THREAD_NAME);
        const Worker worker(*handoff);
        worker_loop(std::move(jobs), std::move(for_worker));
      } catch (...) {
        // The loop itself failed, outside any job: no run can be played any more.
        if (const auto strong = lost.lock()) {
          engine_thread_lost(*strong, WORKER_STOPPED_UNEXPECTEDLY, true);
        }
      }
    }));
  } catch (const std::system_error& failure) {
    return error(failure.what());
  }

  auto [sender, receiver] = HooksReply::make();
  // The quit request is known to the engine before the listener thread exists, so a
  // shutdown at any later moment reaches the listener.
  set_listener_quit(*engine, listener->quit_request());
  std::weak_ptr<Engine> for_listener = engine;
  try {
    add_engine_thread(*engine, std::thread([system, for_listener = std::move(for_listener),
                                            sender = std::move(sender),
                                            listener = std::move(listener)]() mutable {
      const std::weak_ptr<Engine> lost = for_listener;
      try {
        system->name_current_thread(LISTENER_THREAD_NAME);
        run_input_listener(std::move(for_listener), std::move(sender), std::move(listener));
      } catch (...) {
        if (const auto strong = lost.lock()) {
          engine_thread_lost(*strong, LISTENER_STOPPED_UNEXPECTEDLY, false);
        }
      }
    }));
  } catch (const std::system_error& failure) {
    return error(failure.what());
  }

  // Hooks that did not start never do: the engine stays not ready, for this reason.
  const auto hooks_failed = [&engine](std::string text) {
    lock_state(*engine)->not_ready_reason = text;
    stop_with_error(*engine, std::move(text));
  };
  const std::optional<Status> reply = wait_hooks_ready(receiver);
  if (!reply) {
    hooks_failed(HOOKS_DID_NOT_INITIALIZE);
  } else if (!reply->ok()) {
    hooks_failed(reply->error());
  } else {
    mark_hooks_ready(*engine);
  }
  return Status{};
}

}  // namespace vorla
