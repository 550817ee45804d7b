#pragma once
// The show request between two instances of the same user: a Unix socket in a folder that
// only the user can enter, mode 0700: $XDG_RUNTIME_DIR/vorla-macro, or without a runtime
// folder the user's cache folder ($XDG_CACHE_HOME or ~/.cache) joined with "vorla-macro".
// A connection is the request, with one line that carries the second start's activation
// (activation.hpp); the server checks the peer's user id.

#include <optional>
#include <string>

namespace vorla::platform {

// The socket path for a registered name, creating the private folder when asked to.
// Empty when the folder cannot be made private (it is someone else's, or not a folder).
std::optional<std::string> show_socket_path(const std::string& name, bool create_folder);

// The name given to register_show_request; empty when none was registered.
std::string registered_show_name();

class ShowServer {
 public:
  ShowServer() = default;
  ShowServer(const ShowServer&) = delete;
  ShowServer& operator=(const ShowServer&) = delete;
  ~ShowServer();

  // Listens on the registered name's socket. False when no name is registered, or another
  // live instance already listens there, or the socket cannot be made.
  bool open_registered();
  bool open(const std::string& name);
  int fd() const { return fd_; }

  // Takes one waiting connection; true when it came from a process of this user, whose
  // activation is then kept for the window (keep_show_activation).
  bool accept_same_user();

 private:
  int fd_ = -1;
  std::string path_;
  unsigned long inode_ = 0;
};

}  // namespace vorla::platform
