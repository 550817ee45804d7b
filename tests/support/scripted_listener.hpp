#pragma once
// A stand-in for the system's input listener: replies as scripted, then waits for its quit
// request, meanwhile running the tasks handed to `deliver` on its own thread, as a system
// listener reports events from its loop. A task that throws ends the loop with that
// exception, as a failure inside a system listener's own code would.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/input_listener.hpp"

namespace vorla::testing_support {

class ScriptedListener final : public platform::InputListener {
 public:
  // Throw: the loop fails before any reply.
  enum class Start { Ready, Fail, Silent, Throw };
  using Task = std::function<void(const platform::ListenerEvents&)>;

  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    bool running = false;
    bool ended = false;
    std::shared_ptr<const platform::ListenerEvents> events;
    std::deque<Task> tasks;
    std::uint64_t tasks_done = 0;

    // Runs `task` on the listener thread; returns once it has run, or once the listener
    // has ended without running it (false).
    bool deliver(Task task) {
      std::unique_lock lock(mutex);
      tasks.push_back(std::move(task));
      const std::uint64_t wanted = tasks_done + tasks.size();
      changed.notify_all();
      changed.wait(lock, [&] { return tasks_done >= wanted || ended; });
      return tasks_done >= wanted;
    }
    void wait_ended() {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return ended; });
    }
  };

  class Quit final : public platform::ListenerQuit {
   public:
    explicit Quit(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void quit() override {
      std::lock_guard lock(shared_->mutex);
      shared_->quit = true;
      shared_->changed.notify_all();
    }

   private:
    std::shared_ptr<Shared> shared_;
  };

  explicit ScriptedListener(Start start, std::string failure = "The listener failed.")
      : start_(start), failure_(std::move(failure)) {}

  std::shared_ptr<platform::ListenerQuit> quit_request() override { return quit_; }

  void run(std::shared_ptr<const platform::ListenerEvents> events) override {
    // Marks the end on every way out, a throw included.
    struct Ended {
      Shared& shared;
      ~Ended() {
        std::lock_guard lock(shared.mutex);
        shared.ended = true;
        shared.changed.notify_all();
      }
    } ended{*shared_};
    {
      std::lock_guard lock(shared_->mutex);
      shared_->events = events;
      shared_->running = true;
      shared_->changed.notify_all();
    }
    if (start_ == Start::Throw) throw std::runtime_error("the listener broke");
    if (start_ == Start::Fail) {
      events->ready(error(failure_));
      return;
    }
    if (start_ == Start::Ready) events->ready(Status{});
    std::unique_lock lock(shared_->mutex);
    for (;;) {
      shared_->changed.wait(lock, [&] { return shared_->quit || !shared_->tasks.empty(); });
      if (shared_->quit) return;
      Task task = std::move(shared_->tasks.front());
      shared_->tasks.pop_front();
      lock.unlock();
      task(*events);
      lock.lock();
      ++shared_->tasks_done;
      shared_->changed.notify_all();
    }
  }

  // Shared with the test; stays valid after the listener has moved to its thread.
  std::shared_ptr<Shared> shared() const { return shared_; }

 private:
  Start start_;
  std::string failure_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::shared_ptr<Quit> quit_ = std::make_shared<Quit>(shared_);
};

}  // namespace vorla::testing_support
