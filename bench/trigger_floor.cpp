// The floor of trigger_to_output: the same real key press and the same observer, answered by
// a client that does nothing but the round trip (an XInput 2 raw-event listener that sends
// one wheel notch through XTest, on one thread). Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/linux/bench/trigger_floor [runs]

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "press_bench.hpp"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  vorla::xtest::XDriver driver;
  vorla::xtest::OutputObserver observer;
  vorla::bench::FloorClient floor(vorla::bench::FLOOR_TRIGGER);
  if (!driver.ready() || !observer.ready() || !floor.ready()) {
    std::fprintf(stderr, "trigger_floor: needs an X server with the Xvfb keyboard device\n");
    return 1;
  }
  std::vector<double> micros;
  for (int run = 0; run < runs; ++run) {
    if (auto seen = vorla::bench::floor_round(driver, observer)) micros.push_back(*seen);
  }
  if (micros.empty()) return 1;
  vorla::bench::print_figures("trigger_floor", vorla::bench::summarise(micros));
  return 0;
}
