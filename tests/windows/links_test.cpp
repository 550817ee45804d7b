#include "platform/links.hpp"

#include <gtest/gtest.h>

namespace vorla::platform {
namespace {

TEST(NativeLinks, SchemeWithoutHandlerGivesTheSystemCode) {
  // No handler exists for this scheme: the shell's return value (32 or less) comes back.
  auto opener = native_link_opener();
  const auto code = opener->open("vorla-no-such-scheme:test");
  ASSERT_TRUE(code.has_value());
  EXPECT_LE(*code, 32);
}

}  // namespace
}  // namespace vorla::platform
