#include "platform/links.hpp"

#include <gtest/gtest.h>

namespace vorla::platform {
namespace {

TEST(NativeLinks, SchemeWithoutHandlerGivesTheSystemCode) {
  // No handler exists for this scheme: nothing is started, and the system's code comes back.
  auto opener = native_link_opener();
  const auto code = opener->open("vorla-no-such-scheme:test");
  ASSERT_TRUE(code.has_value());
}

}  // namespace
}  // namespace vorla::platform
