// Start-up of the real program under Xvfb: from the process start to the first paint of the
// page in its window, and to the page's first get_state answered, p50 over several starts.
//
//   startup PROGRAM [RUNS]        (default 10 runs; needs DISPLAY and a session bus)
//
// First paint: the first moment the window's title-bar area shows a pixel that is neither the
// empty screen nor the window's background colour (#101827), polled every 0.5 ms. The get_state
// answer: the program's own start-up trace line (VORLA_STARTUP_TRACE).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool painted(Display* display) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 400, 40, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool found = false;
  for (int y = 0; y < 40 && !found; ++y) {
    for (int x = 0; x < 400 && !found; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
      found = pixel != 0 && pixel != 0x101827;
    }
  }
  XDestroyImage(image);
  return found;
}

struct Run {
  std::optional<double> paint_ms;
  std::optional<double> state_ms;
};

Run one_start(Display* display, const std::string& program, const std::string& data_dir,
              const std::string& runtime_dir) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("VORLA_TEST_DATA_DIR=", 0) == 0 || text.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
      continue;
    }
    env_text.push_back(text);
  }
  env_text.push_back("VORLA_TEST_DATA_DIR=" + data_dir);
  env_text.push_back("XDG_RUNTIME_DIR=" + runtime_dir);
  env_text.push_back("VORLA_STARTUP_TRACE=1");
  std::vector<char*> env;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  Run run;
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return run;
  }
  std::string errors;
  while (ms_since(start) < 20000 && (!run.paint_ms || !run.state_ms)) {
    pollfd fd{pipe_fds[0], POLLIN, 0};
    if (!run.state_ms && ::poll(&fd, 1, 0) > 0) {
      char buffer[512];
      const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (got > 0) errors.append(buffer, static_cast<std::size_t>(got));
      if (errors.find("vorla-startup: get_state answered") != std::string::npos) {
        run.state_ms = ms_since(start);
      }
    }
    if (!run.paint_ms && painted(display)) run.paint_ms = ms_since(start);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(pipe_fds[0]);
  // Let the screen go back to empty before the next start.
  while (painted(display) && ms_since(start) < 30000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const char* name, std::vector<double> values, int runs) {
  if (values.empty()) {
    std::printf("%s p50_ms=- runs=0/%d\n", name, runs);
    return;
  }
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  std::printf("%s p50_ms=%.1f min_ms=%.1f max_ms=%.1f runs=%zu/%d\n", name, median(values), *low,
              *high, values.size(), runs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup PROGRAM [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup: no X display\n");
    return 2;
  }
  const auto scratch = std::filesystem::temp_directory_path() /
                       ("vorla-startup-" + std::to_string(::getpid()));
  const std::string data_dir = (scratch / "data").string();
  const std::string runtime_dir = (scratch / "run").string();
  std::filesystem::create_directories(runtime_dir);
  std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);

  std::vector<double> paints;
  std::vector<double> states;
  // One start first that is not counted: it creates the data folder and the web profile.
  (void)one_start(display, argv[1], data_dir, runtime_dir);
  for (int i = 0; i < runs; ++i) {
    const Run run = one_start(display, argv[1], data_dir, runtime_dir);
    if (run.paint_ms) paints.push_back(*run.paint_ms);
    if (run.state_ms) states.push_back(*run.state_ms);
  }
  report("start_to_first_paint", paints, runs);
  report("start_to_get_state_answered", states, runs);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  XCloseDisplay(display);
  return paints.size() == static_cast<std::size_t>(runs) &&
                 states.size() == static_cast<std::size_t>(runs)
             ? 0
             : 1;
}
