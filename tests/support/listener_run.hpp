#pragma once
// Runs the system's input listener on a thread of its own and records what it reports.

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_listener.hpp"

namespace vorla::platform {

using namespace std::chrono_literals;

class ListenerRun {
 public:
  ListenerRun() {
    auto created = create_input_listener();
    if (!created) return;
    listener_ = std::move(created.value());
    quit_ = listener_->quit_request();
    auto events = std::make_shared<ListenerEvents>();
    std::shared_ptr<Record> record = record_;
    events->key = [record](std::string_view name, bool down) {
      record->push(std::string(name) + (down ? " down" : " up"));
    };
    events->session_stop = [record] { record->push("session stop"); };
    events->show = [record] { record->push("show"); };
    events->ready = [record](Status status) { record->ready.set_value(status); };
    thread_ = std::thread([this, events] { listener_->run(events); });
  }
  ~ListenerRun() {
    if (thread_.joinable()) stop_and_join();
  }
  ListenerRun(const ListenerRun&) = delete;
  ListenerRun& operator=(const ListenerRun&) = delete;

  Status wait_ready() {
    auto future = record_->ready.get_future();
    if (future.wait_for(10s) != std::future_status::ready) return error("no reply");
    return future.get();
  }
  std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(record_->mutex);
    record_->changed.wait_for(lock, timeout, [&] { return record_->seen.size() >= count; });
    return record_->seen;
  }
  void stop_and_join() {
    quit_->quit();
    thread_.join();
  }

 private:
  struct Record {
    std::promise<Status> ready;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> seen;

    void push(std::string text) {
      std::lock_guard lock(mutex);
      seen.push_back(std::move(text));
      changed.notify_all();
    }
  };

  std::shared_ptr<Record> record_ = std::make_shared<Record>();
  std::unique_ptr<InputListener> listener_;
  std::shared_ptr<ListenerQuit> quit_;
  std::thread thread_;
};


// Runs the system's input listener whose callbacks throw (the key callback too when asked)
// and keeps how its run ended: "returned", or the text of the exception it handed on.
class ThrowingListenerRun {
 public:
  explicit ThrowingListenerRun(bool key_throws) {
    auto created = create_input_listener();
    if (!created) return;
    listener_ = std::move(created.value());
    auto events = std::make_shared<ListenerEvents>();
    if (key_throws) {
      events->key = [](std::string_view, bool) { throw std::runtime_error("the callback failed"); };
    } else {
      events->key = [](std::string_view, bool) {};
    }
    events->session_stop = [] { throw std::runtime_error("the callback failed"); };
    events->show = [] {};
    auto ready = ready_;
    events->ready = [ready](Status status) { ready->set_value(status); };
    ended_ = outcome_.get_future();
    thread_ = std::thread([this, events] {
      try {
        listener_->run(events);
        outcome_.set_value("returned");
      } catch (const std::exception& failure) {
        outcome_.set_value(failure.what());
      }
    });
  }
  ~ThrowingListenerRun() {
    if (!thread_.joinable()) return;
    if (!ended_within(0ms)) listener_->quit_request()->quit();
    thread_.join();
  }
  ThrowingListenerRun(const ThrowingListenerRun&) = delete;
  ThrowingListenerRun& operator=(const ThrowingListenerRun&) = delete;

  Status wait_ready() {
    if (!listener_) return error("no listener");
    auto future = ready_->get_future();
    if (future.wait_for(10s) != std::future_status::ready) return error("no reply");
    return future.get();
  }
  // True once the listener's run ended by itself.
  bool ended_within(std::chrono::milliseconds timeout) {
    return ended_.valid() && ended_.wait_for(timeout) == std::future_status::ready;
  }
  // How the run ended; quits the listener first when it still runs.
  std::string join() {
    if (!ended_within(0ms)) listener_->quit_request()->quit();
    thread_.join();
    return ended_.get();
  }

 private:
  std::unique_ptr<InputListener> listener_;
  std::shared_ptr<std::promise<Status>> ready_ = std::make_shared<std::promise<Status>>();
  std::promise<std::string> outcome_;
  std::future<std::string> ended_;
  std::thread thread_;
};

}  // namespace vorla::platform
