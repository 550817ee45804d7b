#pragma once
// The show request between two instances of the same user: a Unix socket in a folder that
// only the user can enter, mode 0700: $XDG_RUNTIME_DIR/vorla-macro, or without a runtime
// folder the user's cache folder ($XDG_CACHE_HOME or ~/.cache) joined with "vorla-macro".
// A connection is the request, with one line that carries the second start's activation
// (activation.hpp); the server checks the peer's user id. The server never waits for the
// line: it reads what has come whenever its poll says so, and a request whose line is not
// complete within its time still asks for the window, without an activation.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorla::platform {

// The socket path for a registered name, creating the private folder when asked to.
// Empty when the folder cannot be made private (it is someone else's, or not a folder).
std::optional<std::string> show_socket_path(const std::string& name, bool create_folder);

// The name given to register_show_request; empty when none was registered.
std::string registered_show_name();

// Across the show servers of this process: the requests they hold now, each waiting for its
// line, and the connections that they could not take so far (no descriptor or memory left).
std::size_t show_requests_held();
std::uint64_t show_accepts_failed();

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

  // Readies a poll that starts at `now`: adds what to poll to `fds`, the listening socket and
  // each request still sending its line, and gives the poll's timeout in milliseconds, until
  // the earliest request's time is up or until a pause of the accepts ends while no request
  // waits (-1 while there is neither). Nothing is added, and -1 given, when the server is not
  // open. At most 8 requests wait at once; while that many wait, or after a connection could
  // not be taken, the listening socket's entry is there but not polled, until a waiting
  // request ends (with none waiting, for a second). Both come from the one `now`: a poll
  // that leaves the listening socket out always has a timeout.
  int prepare_poll(std::vector<pollfd>& fds, std::chrono::steady_clock::time_point now) const;
  // After a poll of the entries prepare_poll added, the first at `polled`: reads what the
  // waiting requests sent, ends those whose line is complete or whose time is up, and takes
  // a new connection if it comes from a process of this user (another user's is closed).
  // Gives the number of requests ended; each has kept its activation for the window
  // (keep_show_activation), and each asks for the window once. Never blocks.
  int take_requests(const pollfd* polled);

 private:
  struct Request {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string line;
  };
  void accept_same_user();

  int fd_ = -1;
  std::string path_;
  unsigned long inode_ = 0;
  std::vector<Request> waiting_;
  // After a failed accept, no connection is taken before this (or a waiting request's end).
  std::chrono::steady_clock::time_point accept_paused_until_{};
};

}  // namespace vorla::platform
