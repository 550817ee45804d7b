#include <gtest/gtest.h>

#include "config/config.hpp"

namespace vorla {
namespace {

TEST(ConfigModel, DefaultsMatchTheDocumentedValues) {
  const Config c = default_config();
  EXPECT_EQ(c.version, 2u);
  EXPECT_EQ(c.selectedMode, Mode::Drag);
  EXPECT_EQ(c.toggleKey, "insert");
  EXPECT_EQ(c.drag, (Drag{"f", "left", "down", 4, 15}));
  EXPECT_EQ(c.doubleEdit,
            (Double{"v", "f", "left", "f", "release", 10, 35, 30, 15, 70, 150, 25, false}));
}

TEST(ConfigModel, CopiesShareNothing) {
  Config a = default_config();
  Config b = clone_config(a);
  b.toggleKey[0] = 'X';
  b.doubleEdit.editKey = "g";
  EXPECT_EQ(a, default_config());
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vorla
