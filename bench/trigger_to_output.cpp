// The time from a real press of the drag trigger (Xvfb's own keyboard device) to the first
// synthetic output (the wheel notch) arriving at the X server, measured on a second X
// connection. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/linux/bench/trigger_to_output [runs]
//   ... trigger_to_output --interleaved [runs]   the program and the floor client in turns
//   ... trigger_to_output --idle [seconds]       CPU time of the armed, idle program
//
// Interleaved, the program's presses and the floor client's (bench/trigger_floor) alternate,
// the same number of each, and the ratio of their figures is printed: on a shared machine
// only a ratio measured in one run means anything.

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/engine_threads.hpp"
#include "engine/state_json.hpp"
#include "platform/input_listener.hpp"
#include "press_bench.hpp"

using namespace std::chrono_literals;

namespace {

// What the program does with each status change: the state as JSON, handed to the window's
// thread, which is woken for it.
class StatusPush {
 public:
  StatusPush() : thread_([this] { deliver(); }) {}
  ~StatusPush() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  StatusPush(const StatusPush&) = delete;
  StatusPush& operator=(const StatusPush&) = delete;

  void push(const vorla::StatusSnapshot& snapshot) {
    std::string payload = vorla::state_to_json(snapshot);
    {
      std::lock_guard lock(mutex_);
      pending_ = std::move(payload);
    }
    changed_.notify_one();
  }

 private:
  void deliver() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      changed_.wait(lock, [this] { return done_ || !pending_.empty(); });
      pending_.clear();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;
  bool done_ = false;
  std::thread thread_;
};

// The program's engine with its threads, the drag macro armed by its toggle key.
std::shared_ptr<vorla::Engine> start_armed_engine(vorla::xtest::XDriver& driver,
                                                  StatusPush& status) {
  auto created = vorla::create_engine(
      vorla::default_config(),
      [&status](const vorla::StatusSnapshot& snapshot) { status.push(snapshot); }, [] {},
      vorla::platform::native_platform());
  auto listener = vorla::platform::create_input_listener();
  if (!created || !listener) return nullptr;
  auto engine = std::move(created->engine);
  if (!vorla::start_engine_threads(engine, std::move(created->jobs), std::move(listener.value())) ||
      !vorla::make_snapshot(*engine).ready) {
    std::fprintf(stderr, "trigger_to_output: %s\n", vorla::make_snapshot(*engine).error.c_str());
    vorla::shutdown_engine(*engine);
    return nullptr;
  }
  driver.real_key("insert", true);
  driver.real_key("insert", false);
  for (int i = 0; i < 1000 && !vorla::make_snapshot(*engine).armed; ++i) {
    std::this_thread::sleep_for(1ms);
  }
  if (!vorla::make_snapshot(*engine).armed) {
    std::fprintf(stderr, "trigger_to_output: the drag macro did not arm\n");
    vorla::shutdown_engine(*engine);
    return nullptr;
  }
  return engine;
}

// One drag run: the notch (press and release) and the held output before the trigger's
// release, the output's release after it; then the run's end.
std::optional<double> engine_round(vorla::Engine& engine, vorla::xtest::XDriver& driver,
                                   vorla::xtest::OutputObserver& observer) {
  return vorla::bench::press_round(driver, observer, "f", 3, 4, [&engine] {
    while (vorla::make_snapshot(engine).running) std::this_thread::sleep_for(1ms);
  });
}

// Time on a processor and the number of times scheduled, summed over the process's threads
// except the calling one (the benchmark's own, whose wake-up at the end is not the program's).
struct CpuUse {
  double ms = 0.0;
  unsigned long long slices = 0;
};

CpuUse program_threads_cpu() {
  CpuUse use;
  const std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long run_ns = 0, wait_ns = 0, slices = 0;
    if (stat >> run_ns >> wait_ns >> slices) {
      use.ms += static_cast<double>(run_ns) / 1e6;
      use.slices += slices;
    }
  }
  return use;
}

}  // namespace

int main(int argc, char** argv) {
  bool interleaved = false;
  bool idle = false;
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--interleaved") == 0) {
      interleaved = true;
    } else if (std::strcmp(argv[i], "--idle") == 0) {
      idle = true;
    } else {
      count = std::max(1, std::atoi(argv[i]));
    }
  }

  vorla::xtest::XDriver driver;
  StatusPush status;
  if (!driver.ready()) {
    std::fprintf(stderr, "trigger_to_output: needs an X server with the Xvfb keyboard device\n");
    return 1;
  }

  if (idle) {
    // Nothing else of the benchmark runs meanwhile: the process's CPU time is the program's.
    const int seconds = count > 0 ? count : 10;
    auto engine = start_armed_engine(driver, status);
    if (!engine) return 1;
    std::this_thread::sleep_for(1s);  // let the start-up's own work finish
    const CpuUse before = program_threads_cpu();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const CpuUse after = program_threads_cpu();
    vorla::shutdown_engine(*engine);
    std::printf("armed_idle cpu_ms=%.1f wakeups=%llu seconds=%d\n", after.ms - before.ms,
                after.slices - before.slices, seconds);
    return 0;
  }

  const int runs = count > 0 ? count : 300;
  vorla::xtest::OutputObserver observer;
  std::optional<vorla::bench::FloorClient> floor;
  if (interleaved) floor.emplace(vorla::bench::FLOOR_TRIGGER);
  if (!observer.ready() || (floor && !floor->ready())) {
    std::fprintf(stderr, "trigger_to_output: the X server lacks XInput 2 or XTest\n");
    return 1;
  }
  auto engine = start_armed_engine(driver, status);
  if (!engine) return 1;

  std::vector<double> program;
  std::vector<double> least;
  for (int run = 0; run < runs; ++run) {
    if (auto micros = engine_round(*engine, driver, observer)) program.push_back(*micros);
    if (floor) {
      if (auto micros = vorla::bench::floor_round(driver, observer)) least.push_back(*micros);
    }
  }
  vorla::shutdown_engine(*engine);
  if (program.empty() || (floor && least.empty())) return 1;

  const auto figures = vorla::bench::summarise(program);
  vorla::bench::print_figures("trigger_to_output", figures);
  if (floor) {
    const auto floor_figures = vorla::bench::summarise(least);
    vorla::bench::print_figures("trigger_floor", floor_figures);
    std::printf("ratio_p50=%.2f ratio_p99=%.2f\n", figures.p50 / floor_figures.p50,
                figures.p99 / floor_figures.p99);
  }
  return 0;
}
