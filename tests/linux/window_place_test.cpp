#include "platform/linux/window_place.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace vorla::platform {
namespace {

constexpr int MIN_WIDTH = 920;
constexpr int MIN_HEIGHT = 650;

auto as_tuple(const WindowPlace& p) {
  return std::make_tuple(p.x, p.y, p.width, p.height, p.maximized);
}

TEST(WindowPlace, AKeptPlaceIsFittedIntoTheScreen) {
  const ScreenArea screen{0, 0, 1280, 800};
  struct Case {
    const char* what;
    ScreenArea area;
    WindowPlace kept;
    WindowPlace fitted;
  };
  const Case cases[] = {
      {"inside: as it was", screen, {90, 60, 1000, 700, false}, {90, 60, 1000, 700, false}},
      {"maximised stays so", screen, {10, 20, 1000, 700, true}, {10, 20, 1000, 700, true}},
      {"past the right and bottom edges", screen, {700, 500, 1000, 700, false},
       {280, 100, 1000, 700, false}},
      {"past the left and top edges", screen, {-300, -40, 1000, 700, false},
       {0, 0, 1000, 700, false}},
      {"larger than the screen", screen, {0, 0, 1600, 1000, false}, {0, 0, 1280, 800, false}},
      {"under the minimum size", screen, {40, 30, 600, 400, false},
       {40, 30, MIN_WIDTH, MIN_HEIGHT, false}},
      {"a screen smaller than the minimum", {0, 0, 800, 600}, {100, 100, 1000, 700, false},
       {0, 0, MIN_WIDTH, MIN_HEIGHT, false}},
      {"on a second monitor", {1280, 0, 1920, 1080}, {1400, 100, 1000, 700, false},
       {1400, 100, 1000, 700, false}},
      {"a work area below a panel", {0, 30, 1280, 770}, {50, 0, 1000, 700, false},
       {50, 30, 1000, 700, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(as_tuple(fit_into(c.kept, c.area, MIN_WIDTH, MIN_HEIGHT)), as_tuple(c.fitted));
  }
}

}  // namespace
}  // namespace vorla::platform
