#pragma once
// Cases of the input listener that hold for every system: included by one test file of each
// backend's test program.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string_view>

#include "platform/input_listener.hpp"

namespace vorla::platform {
namespace {

// A quit requested before the listener's loop has begun still ends it.
TEST(InputListener, QuitBeforeRunIsNotMissed) {
  auto created = create_input_listener();
  ASSERT_TRUE(created.ok());
  std::shared_ptr<InputListener> listener = std::move(created.value());
  listener->quit_request()->quit();
  auto events = std::make_shared<ListenerEvents>();
  events->key = [](std::string_view, bool) {};
  events->session_stop = [] {};
  events->show = [] {};
  events->ready = [](Status) {};
  auto done = std::async(std::launch::async, [&] { listener->run(events); });
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace vorla::platform
