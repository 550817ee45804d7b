#pragma once
// A second start as the tests play it: a connection to the show socket of a registered name
// that sends what the test tells it, as slowly as the test wants.

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/show_socket.hpp"

namespace vorla::testing {

class ShowPeer {
 public:
  explicit ShowPeer(const std::string& name) {
    const auto path = platform::show_socket_path(name, false);
    if (!path) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path->c_str(), sizeof address.sun_path - 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ShowPeer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (dripper_.joinable()) dripper_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  ShowPeer(const ShowPeer&) = delete;
  ShowPeer& operator=(const ShowPeer&) = delete;

  bool connected() const { return fd_ >= 0; }

  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  // True once the other side has read everything sent so far (given up after 10 s).
  bool read_by_listener() {
    for (int i = 0; i < 5000; ++i) {
      int queued = 0;
      if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) return false;
      if (queued == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // True once the other side closed the connection (given up after 10 s).
  bool closed_by_listener() {
    pollfd hangup{fd_, POLLIN, 0};
    char byte = 0;
    return ::poll(&hangup, 1, 10'000) == 1 && ::recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
  }

  // From a thread of its own, one more byte of a line that never ends every `interval`
  // (at most 300), until the other side stops taking them or this peer goes.
  void drip(std::chrono::milliseconds interval) {
    dripper_ = std::thread([this, interval] {
      std::unique_lock lock(mutex_);
      for (int i = 0; i < 300 && !stop_ && send("a"); ++i) {
        stopped_.wait_for(lock, interval, [this] { return stop_; });
      }
    });
  }

 private:
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread dripper_;
};

}  // namespace vorla::testing
