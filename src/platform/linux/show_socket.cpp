#include "platform/linux/show_socket.hpp"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/input_listener.hpp"
#include "platform/linux/activation.hpp"

namespace vorla::platform {
namespace {

std::mutex show_name_mutex;
std::string show_name;

std::atomic<std::size_t> requests_held{0};
std::atomic<std::uint64_t> accepts_failed{0};

// The time a request has for its line: the second start sends it right after connecting.
constexpr auto LINE_TIME = std::chrono::seconds(1);
// The most read of a line; an activation is at most 200 characters.
constexpr std::size_t LINE_LIMIT = 256;
// The most requests that wait for their line at once; further connections wait in the
// socket's backlog until one of these ends.
constexpr std::size_t MOST_WAITING = 8;

bool fill_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int connect_to(const std::string& path) {
  sockaddr_un address{};
  if (!fill_address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// The folder that holds the socket and the lock: the user's runtime folder, or else the
// user's own cache folder, which no other user can create first (a shared folder like /tmp
// would let anyone take the name and keep the program from starting).
std::optional<std::string> private_parent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime);
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache);
  const char* home = std::getenv("HOME");
  std::string home_dir = home != nullptr ? home : "";
  if (home_dir.empty() || home_dir[0] != '/') {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') {
      return std::nullopt;
    }
    home_dir = entry->pw_dir;
  }
  return home_dir + "/.cache";
}

// Creates `path` and its missing parents with mode 0700, as the cache folder is made.
bool make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::optional<std::string> show_socket_path(const std::string& name, bool create_folder) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const uid_t uid = ::getuid();
  const auto parent = private_parent();
  if (!parent) return std::nullopt;
  const std::string folder = *parent + "/vorla-macro";
  if (create_folder && !make_folders(folder)) return std::nullopt;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) {
    return std::nullopt;
  }
  if ((info.st_mode & 077) != 0) {
    if (!create_folder || ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  }
  return folder + "/" + name + ".sock";
}

std::string registered_show_name() {
  std::lock_guard lock(show_name_mutex);
  return show_name;
}

void register_show_request(const std::string& name) {
  std::lock_guard lock(show_name_mutex);
  show_name = name;
}

bool post_show_request(const std::string& name) {
  const auto path = show_socket_path(name, false);
  if (!path) return false;
  // The request carries this start's activation, so the window may come to the front. It is
  // made before connecting, so the line follows the connection at once: a line that has not
  // come within a second is not used.
  const std::string line = start_activation() + "\n";
  const int fd = connect_to(*path);
  if (fd < 0) return false;
  (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  ::close(fd);
  return true;
}

std::size_t show_requests_held() {
  return requests_held.load(std::memory_order_relaxed);
}

std::uint64_t show_accepts_failed() {
  return accepts_failed.load(std::memory_order_relaxed);
}

ShowServer::~ShowServer() {
  for (const Request& request : waiting_) ::close(request.fd);
  requests_held.fetch_sub(waiting_.size(), std::memory_order_relaxed);
  if (fd_ < 0) return;
  ::close(fd_);
  // Remove the socket only while it is still the one this server made.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && info.st_ino == inode_) ::unlink(path_.c_str());
}

bool ShowServer::open_registered() {
  const std::string name = registered_show_name();
  return !name.empty() && open(name);
}

bool ShowServer::open(const std::string& name) {
  const auto path = show_socket_path(name, true);
  sockaddr_un address{};
  if (!path || !fill_address(*path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  auto bind_it = [&] {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  };
  bool bound = bind_it();
  if (!bound && errno == EADDRINUSE) {
    // A socket file is there: leave it to a live instance, replace a stale one.
    const int probe = connect_to(*path);
    if (probe >= 0) {
      ::close(probe);
    } else if (errno == ECONNREFUSED) {
      ::unlink(path->c_str());
      bound = bind_it();
    }
  }
  struct stat info {};
  if (!bound || ::listen(fd, 8) != 0 || ::lstat(path->c_str(), &info) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = *path;
  inode_ = info.st_ino;
  return true;
}

int ShowServer::prepare_poll(std::vector<pollfd>& fds,
                             std::chrono::steady_clock::time_point now) const {
  if (fd_ < 0) return -1;
  const bool paused = now < accept_paused_until_;
  // While no further request can be taken, the listening socket is left out (poll skips a
  // negative descriptor): still readable, it would wake the poll again at once.
  fds.push_back({waiting_.size() < MOST_WAITING && !paused ? fd_ : -1, POLLIN, 0});
  for (const Request& request : waiting_) fds.push_back({request.fd, POLLIN, 0});
  if (waiting_.empty() && !paused) return -1;
  // Requests wait in the order they came, each for the same time; a pause of the accepts
  // ends with the first of them at the latest.
  const auto left = (waiting_.empty() ? accept_paused_until_ : waiting_.front().deadline) - now;
  return left <= left.zero()
             ? 0
             : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

int ShowServer::take_requests(const pollfd* polled) {
  if (fd_ < 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  int ended = 0;
  std::vector<Request> still;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    Request& request = waiting_[i];
    bool complete = false;
    if (polled[1 + i].revents != 0) {
      char buffer[LINE_LIMIT];
      const ssize_t got = ::recv(request.fd, buffer, LINE_LIMIT - request.line.size(), 0);
      if (got > 0) request.line.append(buffer, static_cast<std::size_t>(got));
      // An end or a failure leaves what came as the whole line.
      complete = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR) ||
                 request.line.size() >= LINE_LIMIT || request.line.find('\n') != std::string::npos;
    }
    if (!complete && now < request.deadline) {
      still.push_back(std::move(request));
      continue;
    }
    // A request without a usable line still shows the window, with no activation.
    const std::string line = request.line.substr(0, request.line.find('\n'));
    keep_show_activation(valid_activation(line) ? line : std::string());
    ::close(request.fd);
    ++ended;
  }
  waiting_ = std::move(still);
  requests_held.fetch_sub(static_cast<std::size_t>(ended), std::memory_order_relaxed);
  if (ended > 0) accept_paused_until_ = {};
  if ((polled[0].revents & POLLIN) != 0) accept_same_user();
  return ended;
}

void ShowServer::accept_same_user() {
  const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (peer < 0) {
    // No descriptor or memory left for it: the connection stays in the backlog until a
    // waiting request has ended, or for a request's time when none waits.
    if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
      accept_paused_until_ = std::chrono::steady_clock::now() + LINE_TIME;
      accepts_failed.fetch_add(1, std::memory_order_relaxed);
    }
    return;
  }
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      credentials.uid != ::getuid()) {
    ::close(peer);
    return;
  }
  waiting_.push_back({peer, std::chrono::steady_clock::now() + LINE_TIME, {}});
  requests_held.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vorla::platform
