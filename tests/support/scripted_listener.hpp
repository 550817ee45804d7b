#pragma once
// A stand-in for the system's input listener: replies as scripted, then waits for its quit
// request. The test reaches the reported events through `events()`.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/input_listener.hpp"

namespace vorla::testing_support {

class ScriptedListener final : public platform::InputListener {
 public:
  enum class Start { Ready, Fail, Silent };

  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    bool running = false;
    bool ended = false;
    std::shared_ptr<const platform::ListenerEvents> events;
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
    {
      std::lock_guard lock(shared_->mutex);
      shared_->events = events;
      shared_->running = true;
      shared_->changed.notify_all();
    }
    if (start_ == Start::Fail) {
      events->ready(error(failure_));
    } else {
      if (start_ == Start::Ready) events->ready(Status{});
      std::unique_lock lock(shared_->mutex);
      shared_->changed.wait(lock, [&] { return shared_->quit; });
    }
    std::lock_guard lock(shared_->mutex);
    shared_->ended = true;
    shared_->changed.notify_all();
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
