// One instance per user: an exclusive lock on a file beside the show socket, in the user's
// private runtime folder. The lock goes with the process, however it ends.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/input_listener.hpp"
#include "platform/linux/show_socket.hpp"
#include "platform/shell_host.hpp"

namespace vorla::platform {

Result<InstanceClaim> claim_single_instance(const std::string& base_name) {
  const auto socket_path = show_socket_path(base_name, true);
  if (!socket_path) {
    return error("The single-instance lock could not be taken: the per-user runtime folder "
                 "cannot be made private.");
  }
  const std::string lock_path = socket_path->substr(0, socket_path->size() - 5) + ".lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int code = errno;
    return error("The single-instance lock file " + lock_path + " could not be opened: " +
                 std::strerror(code) + " (os error " + std::to_string(code) + ")");
  }
  register_show_request(base_name);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code != EWOULDBLOCK) {
      return error("The single-instance lock file " + lock_path + " could not be locked: " +
                   std::strerror(code) + " (os error " + std::to_string(code) + ")");
    }
    // The first instance may still be starting, with no socket yet: then nothing is shown.
    (void)post_show_request(base_name);
    return InstanceClaim::AlreadyRunning;
  }
  // Kept open (and locked) until the process ends.
  return InstanceClaim::First;
}

}  // namespace vorla::platform
