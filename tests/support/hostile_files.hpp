#pragma once
// Things that can stand where a settings file belongs (a pipe, a link to an endless
// device, a huge file, a folder), a record of a folder to show that nothing in it changed,
// and a guard that turns a call blocked for ever into a failure instead of a hung test.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/files.hpp"
#include "support/scratch_folder.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vorla::testing {

enum class Hostile {
  Folder,      // a folder in the file's place
  Oversize,    // a regular file one byte over the read limit
#ifndef _WIN32
  Fifo,        // a named pipe with no writer: a plain open waits for one for ever
  DevZero,     // a link to /dev/zero, which never ends
#endif
};

inline const char* describe(Hostile kind) {
  switch (kind) {
    case Hostile::Folder:
      return "folder";
    case Hostile::Oversize:
      return "oversize file";
#ifndef _WIN32
    case Hostile::Fifo:
      return "fifo";
    case Hostile::DevZero:
      return "link to /dev/zero";
#endif
  }
  return "?";
}

inline const Hostile ALL_HOSTILE[] = {
    Hostile::Folder, Hostile::Oversize,
#ifndef _WIN32
    Hostile::Fifo,   Hostile::DevZero,
#endif
};

inline void make_hostile(const std::filesystem::path& path, Hostile kind) {
  std::filesystem::create_directories(path.parent_path());
  switch (kind) {
    case Hostile::Folder:
      std::filesystem::create_directories(path / "inner");
      break;
    case Hostile::Oversize:
      // Valid JSON, so only the size can be the reason for a refusal.
      write_bytes(path, "{}" + std::string(platform::MAX_READ_BYTES - 1, ' '));
      break;
#ifndef _WIN32
    case Hostile::Fifo:
      ::mkfifo(path.c_str(), 0600);
      break;
    case Hostile::DevZero:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
#endif
  }
}

// Every entry under `folder` with its kind, and a regular file's bytes: equal records
// mean nothing was added, removed or changed.
inline std::map<std::string, std::string> folder_record(const std::filesystem::path& folder) {
  std::map<std::string, std::string> record;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    if (entry.is_symlink()) {
      record[name] = "link to " + std::filesystem::read_symlink(entry.path()).generic_string();
    } else if (entry.is_directory()) {
      record[name] = "folder";
    } else if (entry.is_regular_file()) {
      record[name] = "file " + read_bytes(entry.path());
    } else {
      record[name] = "other";
    }
  }
  return record;
}

// Runs `call` on a thread of its own; true when it returned within `limit`. If it did not,
// `unblock` is run so the blocked thread can end, and the result is false.
inline bool returns_within(std::function<void()> call, std::chrono::seconds limit,
                           const std::function<void()>& unblock) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([call = std::move(call), done] {
    call();
    done->set_value();
  }).detach();
  if (finished.wait_for(limit) == std::future_status::ready) return true;
  unblock();
  finished.wait_for(limit);
  return false;
}

// Releases a reader blocked in the open of a pipe: a writer comes and goes.
inline void open_pipe_writer(const std::filesystem::path& path) {
#ifndef _WIN32
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
#else
  (void)path;
#endif
}

}  // namespace vorla::testing
