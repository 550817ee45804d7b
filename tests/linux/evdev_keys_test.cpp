#include "platform/linux/evdev_keys.hpp"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>

namespace vorla::platform {
namespace {

TEST(EvdevKeys, EveryRowMatchesTheKeyTableAndRoundTrips) {
  std::set<std::uint16_t> codes;
  for (std::size_t i = 0; i < KEY_COUNT; ++i) {
    const EvdevKey& row = EVDEV_KEYS[i];
    const KeyEntry& key = KEY_TABLE[i];
    SCOPED_TRACE(std::string(key.name));
    EXPECT_EQ(row.scan_code, key.scan_code);
    EXPECT_EQ(row.extended, key.extended);
    EXPECT_TRUE(codes.insert(row.evdev).second) << "code used twice";
    EXPECT_EQ(evdev_for_scan(key.scan_code, key.extended != 0), row.evdev);
    const auto back = scan_for_evdev(row.evdev);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(key_name_for_scan(back->scan_code, back->extended != 0), key.name);
  }
}

TEST(EvdevKeys, KeysThatShareScanCodesAreToldApart) {
  struct Case {
    std::uint32_t evdev;
    const char* name;
  };
  const Case cases[] = {
      {KEY_KP8, "numpad8"},     {KEY_UP, "arrowup"},        {KEY_KP0, "numpad0"},
      {KEY_INSERT, "insert"},   {KEY_RIGHTCTRL, "rctrl"},   {KEY_LEFTCTRL, "ctrl"},
      {KEY_NUMLOCK, "numlock"}, {KEY_SYSRQ, "printscreen"}, {KEY_RIGHTSHIFT, "rshift"},
  };
  for (const Case& c : cases) {
    const auto scan = scan_for_evdev(c.evdev);
    ASSERT_TRUE(scan.has_value()) << c.name;
    EXPECT_EQ(key_name_for_scan(scan->scan_code, scan->extended != 0), c.name);
  }
}

TEST(EvdevKeys, UnnamedKeysHaveNoScanCode) {
  const std::uint32_t codes[] = {KEY_PAUSE, KEY_LEFTMETA, KEY_COMMA, KEY_KPENTER, KEY_F13,
                                 0,         255,          100000};
  for (std::uint32_t code : codes) {
    EXPECT_FALSE(scan_for_evdev(code).has_value()) << code;
  }
  EXPECT_FALSE(evdev_for_scan(0x45, false).has_value());  // Pause
}

}  // namespace
}  // namespace vorla::platform
