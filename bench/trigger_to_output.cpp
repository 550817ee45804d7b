// The time from a real press of the drag trigger (Xvfb's own keyboard device) to the first
// synthetic output (the wheel notch) arriving at the X server, measured on a second X
// connection. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/linux/bench/trigger_to_output [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/engine_threads.hpp"
#include "linux/x_support.hpp"
#include "platform/input_listener.hpp"

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  vorla::xtest::XDriver driver;
  vorla::xtest::OutputObserver observer;
  if (!driver.ready() || !observer.ready()) {
    std::fprintf(stderr, "trigger_to_output: needs an X server with the Xvfb keyboard device\n");
    return 1;
  }
  auto created = vorla::create_engine(
      vorla::default_config(), [](vorla::StatusSnapshot) {}, [] {},
      vorla::platform::native_platform());
  auto listener = vorla::platform::create_input_listener();
  if (!created || !listener) return 1;
  auto engine = std::move(created->engine);
  if (!vorla::start_engine_threads(engine, std::move(created->jobs), std::move(listener.value())) ||
      !vorla::make_snapshot(*engine).ready) {
    std::fprintf(stderr, "trigger_to_output: %s\n", vorla::make_snapshot(*engine).error.c_str());
    return 1;
  }
  driver.real_key("insert", true);
  driver.real_key("insert", false);
  for (int i = 0; i < 1000 && !vorla::make_snapshot(*engine).armed; ++i) {
    std::this_thread::sleep_for(1ms);
  }

  std::vector<double> micros;
  for (int run = 0; run < runs; ++run) {
    observer.clear();
    const auto pressed = std::chrono::steady_clock::now();
    driver.real_key("f", true);
    const auto seen = observer.wait_for(1, 2s);
    if (!seen.empty()) {
      micros.push_back(
          std::chrono::duration<double, std::micro>(seen.front().at - pressed).count());
    }
    observer.wait_for(3, 2s);  // the notch and the held button
    driver.real_key("f", false);
    observer.wait_for(4, 2s);
    while (vorla::make_snapshot(*engine).running) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // the drag cool-down (15 ms)
  }
  vorla::shutdown_engine(*engine);
  if (micros.empty()) return 1;

  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
  };
  std::printf("trigger_to_output p50_us=%.1f p99_us=%.1f max_us=%.1f runs=%zu\n", at(0.50),
              at(0.99), micros.back(), micros.size());
  return 0;
}
