#pragma once
// Opening a web or mail link with the user's default handler. Portable header.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vorla::platform {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Hands the link to the system. Nothing when a handler was started, else the system's code.
  virtual std::optional<std::int64_t> open(const std::string& url) = 0;
};

std::unique_ptr<LinkOpener> native_link_opener();

}  // namespace vorla::platform
