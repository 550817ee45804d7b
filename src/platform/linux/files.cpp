#include "platform/files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <system_error>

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

// Writes all of `bytes` to the open file `fd`, gives it `mode` when one is given, flushes it
// to the disk, keeps what it is in `written` when asked and closes it. The file is this
// write's own new file, named `path`: a failure closes and removes it.
Status write_and_close(int fd, const std::filesystem::path& path, std::string_view bytes,
                       std::optional<mode_t> mode, struct stat* written = nullptr) {
  auto fail = [fd, &path](int code) {
    ::close(fd);
    ::unlink(path.c_str());
    return error(system_error_text(code));
  };
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (mode && ::fchmod(fd, *mode) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (written != nullptr && ::fstat(fd, written) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return error(system_error_text(code));
  }
  return {};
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

Status write_file_flushed(const std::filesystem::path& path, std::string_view bytes) {
  // Never through a link at the fixed name: that would write into a file of someone else's
  // choosing. A link there fails with the system's reason and is left as it is.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return last_error();
  return write_and_close(fd, path, bytes, std::nullopt);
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

}  // namespace detail

}  // namespace vorla::platform

namespace vorla::platform {

namespace {

// Why a file of this kind is neither read nor saved over; none for a regular file. A folder
// keeps the system's own text, as opening it would give.
std::optional<Error> refusal_for(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return Error{system_error_text(EISDIR)};
  return Error{NOT_A_REGULAR_FILE};
}

// As many links as the system itself follows in one path.
constexpr int MAX_LINKS = 40;

// The file that a chosen path finally names, and what is there now (exists is false for a
// new file, or for a link that names no file yet).
struct Target {
  std::filesystem::path path;
  bool exists = false;
  struct stat info {};
};

// Follows the links one by one (a relative one from its own folder), so that the file is
// replaced in the folder it is in and every link on the way stays a link.
Result<Target> follow_links(const std::filesystem::path& chosen) {
  Target target{chosen};
  for (int links = 0;; ++links) {
    if (::lstat(target.path.c_str(), &target.info) != 0) {
      if (errno == ENOENT) return target;
      return error(system_error_text(errno));
    }
    if (!S_ISLNK(target.info.st_mode)) {
      target.exists = true;
      return target;
    }
    if (links == MAX_LINKS) return error(system_error_text(ELOOP));
    std::error_code failed;
    const std::filesystem::path named = std::filesystem::read_symlink(target.path, failed);
    if (failed) return error(system_error_text(failed.value()));
    target.path = named.is_absolute() ? named : target.path.parent_path() / named;
  }
}

// A new, empty file beside `target` under a name that nothing else has: a dot, the target's
// name and a random tail. Only its maker may read it, until its final mode is set on the
// descriptor. The descriptor, or -1 with errno set.
int create_beside(const std::filesystem::path& target, std::filesystem::path& made) {
  static constexpr char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Room for the dot and the tail within the system's 255 bytes of a name.
  const std::string name = target.filename().string().substr(0, 200);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = "." + name + ".";
    for (int i = 0; i < 8; ++i) temporary += LETTERS[random() % (sizeof LETTERS - 1)];
    made = target.parent_path() / temporary;
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

// The mode a new file gets from the process's umask. Read, not set and set back: setting it
// would change it for a moment for every thread of the program.
mode_t new_file_mode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned int value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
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

Status refuse_unless_regular(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (auto refused = refusal_for(info)) return *refused;
  return {};
}

Status save_file(const std::filesystem::path& chosen, std::string_view bytes) {
  Result<Target> target = follow_links(chosen);
  if (!target) return error(target.error());
  if (target->exists) {
    // Never opened: a pipe would hold the write until something reads it, and a device
    // would take the bytes. Nor replaced: the device or pipe stays what it is.
    if (auto refused = refusal_for(target->info)) return *refused;
    // A file that could not be written in place is not replaced either.
    if (::faccessat(AT_FDCWD, target->path.c_str(), W_OK, AT_EACCESS) != 0) return last_error();
  }
  // The new file is written, given its mode and flushed through the descriptor that made
  // it, never opened again by its name: in a folder that others may write, someone could
  // put a link in its place meanwhile.
  std::filesystem::path temporary;
  const int fd = create_beside(target->path, temporary);
  if (fd < 0) return last_error();
  // A new file gets the mode that the user's umask gives, a replaced one keeps its own.
  const mode_t mode = target->exists ? target->info.st_mode & 0777 : new_file_mode();
  struct stat made {};
  if (Status written = write_and_close(fd, temporary, bytes, mode, &made); !written) {
    return written;
  }
  if (Status moved = detail::replace_file(temporary, target->path); !moved) {
    ::unlink(temporary.c_str());
    return moved;
  }
  // What now stands at the target must be the file written here, not something put at the
  // new file's name before the move.
  struct stat moved {};
  if (::lstat(target->path.c_str(), &moved) != 0 || moved.st_dev != made.st_dev ||
      moved.st_ino != made.st_ino) {
    return error(REPLACED_BEFORE_MOVE);
  }
  return {};
}

}  // namespace vorla::platform
