#include "engine/plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"

namespace vorla {
namespace {

struct Step {
  std::uint64_t down_at;
  std::uint64_t up_at;
  const char* key;
  const char* label;
};

// The presses and releases of a plan as pairs, checking that they do pair up.
std::vector<Step> pairs_of(const Timeline& plan) {
  std::vector<Step> steps;
  EXPECT_EQ(plan.events.size() % 2, 0u);
  for (std::size_t i = 0; i + 1 < plan.events.size(); i += 2) {
    const TimelineEvent& press = plan.events[i];
    const TimelineEvent& release = plan.events[i + 1];
    EXPECT_TRUE(press.down);
    EXPECT_FALSE(release.down);
    EXPECT_EQ(press.key, release.key);
    EXPECT_EQ(press.label, release.label);
    steps.push_back(Step{press.at, release.at, nullptr, nullptr});
  }
  for (std::size_t i = 1; i < plan.events.size(); ++i) {
    EXPECT_LE(plan.events[i - 1].at, plan.events[i].at);
  }
  return steps;
}

void expect_plan(const Timeline& plan, const std::vector<Step>& expected, std::uint64_t duration) {
  const std::vector<Step> got = pairs_of(plan);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(got[i].down_at, expected[i].down_at);
    EXPECT_EQ(got[i].up_at, expected[i].up_at);
    EXPECT_EQ(plan.events[2 * i].key, expected[i].key);
    EXPECT_EQ(plan.events[2 * i].label, expected[i].label);
  }
  EXPECT_EQ(plan.durationMs, duration);
}

TEST(DoubleEditPlan, DefaultsWithoutConfirm) {
  expect_plan(plan_double_edit(default_double()),
              {{0, 10, "f", "Edit 1"},
               {45, 75, "left", "Select 1"},
               {160, 170, "f", "Edit 2"},
               {205, 235, "left", "Select 2"}},
              250);
}

TEST(DoubleEditPlan, DefaultsWithConfirmKey) {
  Double block = default_double();
  block.confirmMode = "key";
  const Timeline plan = plan_double_edit(block);
  expect_plan(plan,
              {{0, 10, "f", "Edit 1"},
               {45, 75, "left", "Select 1"},
               {90, 100, "f", "Confirm 1"},
               {170, 180, "f", "Edit 2"},
               {215, 245, "left", "Select 2"},
               {260, 270, "f", "Confirm 2"}},
              270);
  EXPECT_EQ(plan, plan_double_edit(block));  // planning is repeatable
}

TEST(DoubleEditPlan, ConfirmHeldForKeyHoldAndZeroGapsKeepOrder) {
  Double block = default_double();
  block.confirmMode = "key";
  block.editKey = "e";
  block.selectKey = "right";
  block.confirmKey = "c";
  block.keyHoldMs = 3;
  block.selectHoldMs = 40;
  block.editDelayMs = 0;
  block.confirmDelayMs = 0;
  block.betweenEditsMs = 0;
  const Timeline plan = plan_double_edit(block);
  expect_plan(plan,
              {{0, 3, "e", "Edit 1"},
               {3, 43, "right", "Select 1"},
               {43, 46, "c", "Confirm 1"},
               {46, 49, "e", "Edit 2"},
               {49, 89, "right", "Select 2"},
               {89, 92, "c", "Confirm 2"}},
              92);
  // A zero gap puts the next press at the release's offset, after it in the list.
  EXPECT_FALSE(plan.events[1].down);
  EXPECT_TRUE(plan.events[2].down);
  EXPECT_EQ(plan.events[1].at, plan.events[2].at);
}

TEST(DoubleEditPlan, OnlyTheExactConfirmMethodAddsConfirmSteps) {
  for (const char* mode : {"release", "KEY", "key ", ""}) {
    Double block = default_double();
    block.confirmMode = mode;
    EXPECT_EQ(plan_double_edit(block).events.size(), 8u) << mode;
  }
  Double block = default_double();
  block.confirmMode = "key";
  block.confirmDelayMs = 0;
  block.betweenEditsMs = 1000;
  EXPECT_EQ(plan_double_edit(block).durationMs, 2 * (10 + 35 + 30 + 0 + 10) + 1000u);
}

}  // namespace
}  // namespace vorla
