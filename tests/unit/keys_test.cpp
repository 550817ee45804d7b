#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "keys/keys.hpp"

namespace vorla {
namespace {

TEST(KeyTable, NamesAndScanCodePairsAreUnique) {
  std::set<std::string_view> names;
  std::set<std::pair<int, int>> codes;
  for (const KeyEntry& row : KEY_TABLE) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_TRUE(codes.insert({row.scan_code, row.extended}).second) << row.name;
    EXPECT_LE(row.extended, 1) << row.name;
    for (char ch : row.name) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << row.name;
  }
  EXPECT_EQ(names.size(), 83u);
}

TEST(KeyTable, TellingRows) {
  struct Case {
    const char* name;
    std::uint16_t scan;
    std::uint8_t extended;
  };
  const Case cases[] = {
      {"numpad8", 0x48, 0}, {"arrowup", 0x48, 1},  {"numpad0", 0x52, 0}, {"insert", 0x52, 1},
      {"rshift", 0x36, 0},  {"rctrl", 0x1D, 1},    {"ralt", 0x38, 1},    {"numlock", 0x45, 1},
      {"printscreen", 0x37, 1}, {"0", 0x0B, 0},    {"f11", 0x57, 0},     {"escape", 0x01, 0},
  };
  for (const Case& c : cases) {
    auto found = find_key(c.name);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->scan_code, c.scan) << c.name;
    EXPECT_EQ(found->extended, c.extended) << c.name;
    EXPECT_EQ(key_name_for_scan(c.scan, c.extended), std::string_view(c.name));
  }
  EXPECT_EQ(KEY_TABLE.front().name, "escape");
  EXPECT_EQ(KEY_TABLE.back().name, "printscreen");
  // Pause (45 without the extended flag) has no row.
  EXPECT_FALSE(key_name_for_scan(0x45, false));
}

TEST(KeyNames, TriggerAndOutputChecksAreExact) {
  struct Case {
    const char* name;
    bool output;
    bool trigger;
  };
  const Case cases[] = {
      {"left", true, false},   {"middle", true, false}, {"mouse4", false, true},
      {"mouse5", false, true}, {"scrolllock", true, true}, {"f", true, true},
      {"Left", false, false},  {" left", false, false}, {"LEFT", false, false},
      {"", false, false},      {"pause", false, false}, {"mouse3", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_output_name(c.name), c.output) << c.name;
    EXPECT_EQ(is_trigger_name(c.name), c.trigger) << c.name;
  }
}

}  // namespace
}  // namespace vorla
