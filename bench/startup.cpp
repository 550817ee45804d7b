// Start-up of the real program under Xvfb beside its floor, a bare web view of the same page
// (bare_view): from the process start to the first paint of the page in its window, and to
// the page being ready, p50 over several starts of each, started in turns (program, floor,
// program, floor, ..) so that both see the same machine.
//
//   startup PROGRAM [RUNS] [--floor BARE_VIEW]
//
// (default 10 runs each; the floor defaults to bare_view beside this program; needs DISPLAY
// and a session bus.) Prints one line per figure and `ratio_first_paint=.. ratio_ready=..`,
// the program's p50 over the floor's.
//
// First paint: the first moment the window's title-bar area shows a pixel that is neither the
// empty screen nor the window's background colour (#101827), polled every 0.5 ms. Page ready:
// for the program, its first get_state answered (its start-up trace line, VORLA_STARTUP_TRACE);
// for the floor, its load finished and a frame drawn after it (its own line).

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
  std::optional<double> ready_ms;
};

struct Subject {
  std::string path;
  std::string ready_line;  // written on standard error when the page is ready
  std::string home;        // scratch folder: data, cache and runtime folders
};

Run one_start(Display* display, const Subject& subject) {
  const std::string& program = subject.path;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("VORLA_TEST_DATA_DIR=", 0) == 0 || text.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
        text.rfind("XDG_DATA_HOME=", 0) == 0 || text.rfind("XDG_CACHE_HOME=", 0) == 0) {
      continue;
    }
    env_text.push_back(text);
  }
  env_text.push_back("VORLA_TEST_DATA_DIR=" + subject.home + "/data");
  env_text.push_back("XDG_DATA_HOME=" + subject.home + "/share");
  env_text.push_back("XDG_CACHE_HOME=" + subject.home + "/cache");
  env_text.push_back("XDG_RUNTIME_DIR=" + subject.home + "/run");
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
  while (ms_since(start) < 20000 && (!run.paint_ms || !run.ready_ms)) {
    pollfd fd{pipe_fds[0], POLLIN, 0};
    if (!run.ready_ms && ::poll(&fd, 1, 0) > 0) {
      char buffer[512];
      const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (got > 0) errors.append(buffer, static_cast<std::size_t>(got));
      if (errors.find(subject.ready_line) != std::string::npos) {
        run.ready_ms = ms_since(start);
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

// Prints the figure's line; gives its p50, or 0 when no start produced it.
double report(const char* name, std::vector<double> values, int runs) {
  if (values.empty()) {
    std::printf("%s p50_ms=- runs=0/%d\n", name, runs);
    return 0;
  }
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double p50 = median(values);
  std::printf("%s p50_ms=%.1f min_ms=%.1f max_ms=%.1f runs=%zu/%d\n", name, p50, *low, *high,
              values.size(), runs);
  return p50;
}

std::string ratio(double value, double floor) {
  if (value <= 0 || floor <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value / floor);
  return text;
}

std::string beside_self(const char* name) {
  std::error_code failed;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string(name) : (self.parent_path() / name).string();
}

void make_home(const std::string& home) {
  std::filesystem::create_directories(home + "/run");
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> plain;
  std::string floor_path = beside_self("bare_view");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--floor") == 0 && i + 1 < argc) {
      floor_path = argv[++i];
    } else {
      plain.emplace_back(argv[i]);
    }
  }
  if (plain.empty()) {
    std::fprintf(stderr, "usage: startup PROGRAM [RUNS] [--floor BARE_VIEW]\n");
    return 2;
  }
  const int runs = plain.size() > 1 ? std::max(1, std::atoi(plain[1].c_str())) : 10;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup: no X display\n");
    return 2;
  }
  const auto scratch = std::filesystem::temp_directory_path() /
                       ("vorla-startup-" + std::to_string(::getpid()));
  const Subject program{plain[0], "vorla-startup: get_state answered",
                        (scratch / "program").string()};
  const Subject floor{floor_path, "bare-view: page ready", (scratch / "floor").string()};
  make_home(program.home);
  make_home(floor.home);

  std::vector<double> paints, states, floor_paints, floor_ready;
  // One start of each first that is not counted: it creates the data folders and profiles.
  (void)one_start(display, program);
  (void)one_start(display, floor);
  for (int i = 0; i < runs; ++i) {
    const Run run = one_start(display, program);
    if (run.paint_ms) paints.push_back(*run.paint_ms);
    if (run.ready_ms) states.push_back(*run.ready_ms);
    const Run bare = one_start(display, floor);
    if (bare.paint_ms) floor_paints.push_back(*bare.paint_ms);
    if (bare.ready_ms) floor_ready.push_back(*bare.ready_ms);
  }
  const double paint = report("start_to_first_paint", paints, runs);
  const double state = report("start_to_get_state_answered", states, runs);
  const double bare_paint = report("bare_view_first_paint", floor_paints, runs);
  const double bare_ready = report("bare_view_load_and_frame", floor_ready, runs);
  std::printf("ratio_first_paint=%s ratio_ready=%s\n", ratio(paint, bare_paint).c_str(),
              ratio(state, bare_ready).c_str());
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  XCloseDisplay(display);
  const auto all = [runs](const std::vector<double>& values) {
    return values.size() == static_cast<std::size_t>(runs);
  };
  return all(paints) && all(states) && all(floor_paints) && all(floor_ready) ? 0 : 1;
}
