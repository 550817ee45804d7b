#include "app/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorla {
namespace {

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  const std::string at_limit = std::string(64, '[') + std::string(64, ']');
  const std::string over = std::string(65, '{');
  EXPECT_TRUE(json_depth_within(at_limit));
  EXPECT_FALSE(json_depth_within(over));
  EXPECT_FALSE(json_depth_within(std::string(1000000, '[')));  // no recursion, no crash
  // Brackets in strings, escaped quotes included, do not count.
  EXPECT_TRUE(json_depth_within("{\"a\": \"" + std::string(200, '[') + "\\\"" +
                                std::string(200, '{') + "\"}"));
  EXPECT_FALSE(json_depth_within("{\"a\": \"\\\\\"" + std::string(70, '[')));
  // Depth is the nesting, not the count: many siblings are fine.
  std::string siblings = "[";
  for (int i = 0; i < 1000; ++i) siblings += "[[]],";
  siblings += "[]]";
  EXPECT_TRUE(json_depth_within(siblings));
  EXPECT_TRUE(json_depth_within("[[[]]]", 3));
  EXPECT_FALSE(json_depth_within("[[[]]]", 2));
}

}  // namespace
}  // namespace vorla
