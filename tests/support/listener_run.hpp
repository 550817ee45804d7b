#pragma once
// Runs the system's input listener on a thread of its own and records what it reports.
// (On Windows the hooks keep the first listener's callbacks for the life of the process,
// so those listener tests run one per process, as ctest runs them.)

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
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

}  // namespace vorla::platform
