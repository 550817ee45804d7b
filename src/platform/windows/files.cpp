#include "platform/files.hpp"

#include <windows.h>

#include "platform/file_primitives.hpp"

namespace vorla::platform {
namespace {

std::string narrow(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

Status last_error() {
  return error(system_error_text(static_cast<int>(GetLastError())));
}

}  // namespace

namespace detail {

std::string system_message(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? narrow(buffer, static_cast<int>(length)) : "Unknown error";
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

bool is_folder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int make_folder(const std::filesystem::path& folder) {
  return CreateDirectoryW(folder.c_str(), nullptr) ? 0 : static_cast<int>(GetLastError());
}

bool means_already_exists(int code) {
  return code == ERROR_ALREADY_EXISTS;
}

Status write_file_flushed(const std::filesystem::path& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  // Once opened, the file is this write's own temporary file: a failure removes it again.
  auto fail = [&path](bool close, HANDLE handle) {
    const Status failed = last_error();
    if (close) CloseHandle(handle);
    DeleteFileW(path.c_str());
    return failed;
  };
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr)) return fail(true, file);
    data += written;
    left -= written;
  }
  if (!FlushFileBuffers(file)) return fail(true, file);
  if (!CloseHandle(file)) return fail(false, file);
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return {};
}

}  // namespace detail

}  // namespace vorla::platform

namespace vorla::platform {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return error(system_error_text(static_cast<int>(GetLastError())));
  auto fail = [file](Error failure) -> Result<std::string> {
    CloseHandle(file);
    return failure;
  };
  // Only files on a disk: a pipe or a character device (a console, a serial port) could
  // block the read or never end.
  if (GetFileType(file) != FILE_TYPE_DISK) return fail(Error{NOT_A_REGULAR_FILE});
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    return fail(Error{system_error_text(static_cast<int>(GetLastError()))});
  }
  if (static_cast<unsigned long long>(size.QuadPart) > MAX_READ_BYTES) {
    return fail(Error{FILE_TOO_LARGE});
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      return fail(Error{system_error_text(static_cast<int>(GetLastError()))});
    }
    if (got == 0) break;
    // The size read above is no promise: the file may grow while it is read.
    if (bytes.size() + got > MAX_READ_BYTES) return fail(Error{FILE_TOO_LARGE});
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace vorla::platform
