#include "platform/files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "platform/file_primitives.hpp"

namespace vorla::platform {
namespace {

// strerror_r comes in a GNU form (returns the text) and a POSIX form (fills the buffer).
[[maybe_unused]] const char* pick_message(const char* text, const char*) {
  return text;
}
[[maybe_unused]] const char* pick_message(int rc, const char* buffer) {
  return rc == 0 ? buffer : "Unknown error";
}

Status last_error() {
  return error(system_error_text(errno));
}

}  // namespace

namespace detail {

std::string system_message(int code) {
  char buffer[256] = {};
  return pick_message(::strerror_r(code, buffer, sizeof buffer), buffer);
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int make_folder(const std::filesystem::path& folder) {
  return ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
}

bool means_already_exists(int code) {
  return code == EEXIST;
}

}  // namespace detail

Status write_file_flushed(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  // Once opened, the file is this write's own: a failure removes it again (a link only as a
  // link). A device node that the path names itself (a save may be pointed at one) stays.
  struct stat info {};
  const bool removable =
      ::lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
  auto fail = [&path, removable](int code) {
    if (removable) ::unlink(path.c_str());
    return error(system_error_text(code));
  };
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return fail(code);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(code);
  }
  if (::close(fd) != 0) return fail(errno);
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  // Make the new directory entry durable too. The move itself has happened by now, so a
  // folder that cannot be flushed is not reported as a failed save.
  std::filesystem::path folder = to.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace vorla::platform

namespace vorla::platform {

namespace {

// Why a file of this kind is not read; none for a regular file. A folder keeps the
// system's own text, as reading it would give.
std::optional<Error> refusal_for(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return Error{system_error_text(EISDIR)};
  return Error{NOT_A_REGULAR_FILE};
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Looked at before the open, so a device or pipe is never opened at all; looked at again
  // on the open descriptor, as the path may have been replaced meanwhile. O_NONBLOCK keeps
  // that open from waiting for a pipe's writer.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return error(system_error_text(errno));
  if (auto refused = refusal_for(info)) return *refused;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error(system_error_text(errno));
  auto fail = [fd](Error failure) -> Result<std::string> {
    ::close(fd);
    return failure;
  };
  if (::fstat(fd, &info) != 0) return fail(Error{system_error_text(errno)});
  if (auto refused = refusal_for(info)) return fail(*refused);
  if (static_cast<std::uintmax_t>(info.st_size) > MAX_READ_BYTES) {
    return fail(Error{FILE_TOO_LARGE});
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error{system_error_text(errno)});
    }
    // The size seen by fstat is no promise: the file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > MAX_READ_BYTES) {
      return fail(Error{FILE_TOO_LARGE});
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace vorla::platform
