#pragma once
// The main thread's event loop: a queue of tasks that any thread may add to (run in the
// order they were added), the end of the loop with its exit code, and the stop signals.

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace vorla::platform {

class RunLoop {
 public:
  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  ~RunLoop();

  // Any thread: queues a task for the main thread, in order with every other queued task.
  // False once the loop has ended (the task is dropped).
  bool post(std::function<void()> task);

  // Main thread: the loop ends with this code (at once when it runs; a call before `run`
  // only records the code).
  void quit(int code);

  // Runs the loop on the calling thread until `quit`. A stop signal (SIGINT, SIGTERM,
  // SIGHUP, SIGQUIT) calls `on_stop_signal` on the loop. Afterwards no task is taken any
  // more and the queued ones are dropped. Gives the code of the last `quit`.
  int run(std::function<void()> on_stop_signal);

 private:
  static gboolean drain(gpointer self);

  GMainLoop* loop_ = nullptr;
  guint signal_watch_ = 0;
  int exit_code_ = 0;
  std::function<void()> on_stop_signal_;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  bool drain_scheduled_ = false;
  bool loop_ended_ = false;
};

}  // namespace vorla::platform
