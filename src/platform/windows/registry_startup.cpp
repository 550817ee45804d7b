#include "platform/windows/registry_startup.hpp"

#include <windows.h>

#include <thread>
#include <utility>

#include "platform/files.hpp"

namespace vorla::platform {
namespace {

Error last_system_error() {
  return error(system_error_text(static_cast<int>(GetLastError())));
}

class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  HANDLE* out() {
    reset();
    return &handle_;
  }
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::string drain(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

std::wstring lower(std::wstring text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::wstring widen_oem(std::string_view bytes) {
  if (bytes.empty()) return {};
  const UINT code_page = GetOEMCP();
  const int size =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                        size);
  }
  return out;
}

class RegistryStartup final : public StartupRegistration {
 public:
  explicit RegistryStartup(Result<std::filesystem::path> executable)
      : executable_(std::move(executable)) {}

  bool query() override {
    auto run = run_registry_tool({L"query", RUN_KEY, L"/v", RUN_VALUE_NAME});
    if (!run || run->exit_code != 0) return false;
    // Without the executable's path any successful query counts as found.
    const std::wstring path = executable_ ? executable_->wstring() : std::wstring();
    return output_names_path(run->output, path);
  }

  Status set(bool enabled) override {
    if (enabled) {
      if (!executable_) return error(executable_.error());
      const std::wstring data = L"\"" + executable_->wstring() + L"\"";
      auto run = run_registry_tool(
          {L"add", RUN_KEY, L"/v", RUN_VALUE_NAME, L"/t", L"REG_SZ", L"/d", data, L"/f"});
      if (!run) return error(run.error());
      if (run->exit_code != 0) return error(STARTUP_UPDATE_FAILED);
      return {};
    }
    auto run = run_registry_tool({L"delete", RUN_KEY, L"/v", RUN_VALUE_NAME, L"/f"});
    if (!run) return error(run.error());
    if (run->exit_code == 0) return {};
    // The tool also fails when the value is already gone, which is what was asked for.
    auto check = run_registry_tool({L"query", RUN_KEY, L"/v", RUN_VALUE_NAME});
    if (check && check->exit_code != 0) return {};
    return error(STARTUP_UPDATE_FAILED);
  }

 private:
  Result<std::filesystem::path> executable_;
};

}  // namespace

std::wstring quote_argument(const std::wstring& argument) {
  const bool quote = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
  std::wstring out;
  if (quote) out += L'"';
  std::size_t backslashes = 0;
  for (wchar_t ch : argument) {
    if (ch == L'\\') {
      ++backslashes;
    } else {
      if (ch == L'"') out.append(backslashes + 1, L'\\');
      backslashes = 0;
    }
    out += ch;
  }
  if (quote) {
    out.append(backslashes, L'\\');  // so the closing quote is not escaped
    out += L'"';
  }
  return out;
}

Result<std::wstring> registry_tool_path() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return last_system_error();
    if (length < folder.size()) {
      folder.resize(length);
      break;
    }
    folder.resize(length);
  }
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + L"reg.exe";
}

Result<ToolRun> run_registry_tool(const std::vector<std::wstring>& arguments) {
  auto program = registry_tool_path();
  if (!program) return Error{program.error()};

  std::wstring command_line = quote_argument(*program);
  for (const std::wstring& argument : arguments) command_line += L" " + quote_argument(argument);

  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;

  OwnedHandle out_read, out_write, err_read, err_write;
  if (!CreatePipe(out_read.out(), out_write.out(), &inherit, 0)) return last_system_error();
  if (!CreatePipe(err_read.out(), err_write.out(), &inherit, 0)) return last_system_error();
  // Only the child's ends are inherited.
  SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  OwnedHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) return last_system_error();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = out_write.get();
  startup.hStdError = err_write.get();

  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return last_system_error();
  }
  OwnedHandle process_handle(process.hProcess);
  OwnedHandle thread_handle(process.hThread);
  // Our copies of the child's ends must go, or the reads below never see the end.
  out_write.reset();
  err_write.reset();
  input.reset();

  // Both pipes are read while the tool runs, so it never blocks on a full one.
  std::thread error_reader([&err_read] { drain(err_read.get()); });
  ToolRun run;
  run.output = drain(out_read.get());
  error_reader.join();

  WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process_handle.get(), &code)) return last_system_error();
  run.exit_code = code;
  return run;
}

bool output_names_path(std::string_view output, const std::wstring& path) {
  return lower(widen_oem(output)).find(lower(path)) != std::wstring::npos;
}

std::unique_ptr<StartupRegistration> make_registry_startup(
    Result<std::filesystem::path> executable) {
  return std::make_unique<RegistryStartup>(std::move(executable));
}

Result<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return last_system_error();
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::unique_ptr<StartupRegistration> native_startup_registration(const std::string&) {
  return make_registry_startup(executable_path());
}

}  // namespace vorla::platform
