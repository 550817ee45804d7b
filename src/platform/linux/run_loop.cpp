#include "platform/linux/run_loop.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include "platform/linux/stop_signals.hpp"

namespace vorla::platform {

RunLoop::~RunLoop() {
  if (signal_watch_ != 0) g_source_remove(signal_watch_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

bool RunLoop::post(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  if (loop_ended_) return false;
  tasks_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, this, nullptr);
  }
  return true;
}

gboolean RunLoop::drain(gpointer self) {
  auto* loop = static_cast<RunLoop*>(self);
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(loop->tasks_mutex_);
      if (loop->tasks_.empty() || loop->loop_ended_) {
        loop->drain_scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(loop->tasks_.front());
      loop->tasks_.pop_front();
    }
    task();
  }
}

void RunLoop::quit(int code) {
  exit_code_ = code;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

int RunLoop::run(std::function<void()> on_stop_signal) {
  on_stop_signal_ = std::move(on_stop_signal);
  loop_ = g_main_loop_new(nullptr, FALSE);
  // SIGINT, SIGTERM, SIGHUP and SIGQUIT all end the program the ordinary way, which
  // releases everything the macros hold.
  if (catch_stop_signals()) {
    signal_watch_ = g_unix_fd_add(
        stop_signal_fd(), G_IO_IN,
        +[](gint fd, GIOCondition, gpointer self) -> gboolean {
          char drained[64];
          while (::read(fd, drained, sizeof drained) > 0) {
          }
          auto* loop = static_cast<RunLoop*>(self);
          if (loop->on_stop_signal_) {
            loop->on_stop_signal_();
          } else {
            loop->quit(0);
          }
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  g_main_loop_run(loop_);
  {
    std::lock_guard lock(tasks_mutex_);
    loop_ended_ = true;
    tasks_.clear();
  }
  return exit_code_;
}

}  // namespace vorla::platform
