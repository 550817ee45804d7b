#pragma once
// The page's own scheme: answers every request of "vorla://localhost/..." from the embedded,
// Brotli-compressed files, the page document with its content security policy header.

#include <webkit2/webkit2.h>

#include <span>

#include "platform/shell_host.hpp"

namespace vorla::platform {

class PageSchemeServer {
 public:
  explicit PageSchemeServer(std::span<const PageAsset> assets) : assets_(assets) {}
  PageSchemeServer(const PageSchemeServer&) = delete;
  PageSchemeServer& operator=(const PageSchemeServer&) = delete;

  // Serves the scheme in `context` (secure and CORS-enabled, so module scripts load) for as
  // long as this server lives.
  void attach(WebKitWebContext* context);

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);

  std::span<const PageAsset> assets_;
};

}  // namespace vorla::platform
