#include "platform/links.hpp"

#include <gio/gio.h>

namespace vorla::platform {
namespace {

class GioLinkOpener final : public LinkOpener {
 public:
  std::optional<std::int64_t> open(const std::string& url) override {
    // The link goes to the default handler as a URI, never through a shell command line.
    GError* failure = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &failure)) return std::nullopt;
    std::int64_t code = failure != nullptr ? failure->code : -1;
    if (failure != nullptr) g_error_free(failure);
    return code;
  }
};

}  // namespace

std::unique_ptr<LinkOpener> native_link_opener() {
  return std::make_unique<GioLinkOpener>();
}

}  // namespace vorla::platform
