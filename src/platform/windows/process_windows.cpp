#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/process.hpp"

namespace vorla::platform {

namespace {

std::string to_utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string result(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}

}  // namespace

std::vector<std::string> process_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(list[i]));
  LocalFree(list);
  return arguments;
}

}  // namespace vorla::platform
