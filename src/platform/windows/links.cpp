#include "platform/links.hpp"

#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

namespace vorla::platform {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

class ShellLinkOpener final : public LinkOpener {
 public:
  std::optional<std::int64_t> open(const std::string& url) override {
    // The shell's handlers may be COM objects: COM must be initialised on this thread. When
    // the thread already runs another apartment model, that one serves as well.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring target = widen(url);
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
    const auto code = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(result));
    if (code <= 32) return code;
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<LinkOpener> native_link_opener() {
  return std::make_unique<ShellLinkOpener>();
}

}  // namespace vorla::platform
