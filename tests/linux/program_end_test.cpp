// The built program run as a user runs it, on an X server of the test's own, ended every
// way a process can end: it must never crash on the way out, and nothing it pressed may
// stay held in the X server afterwards. The test's own connection stays open throughout,
// so the server never resets and forgets held input by itself.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "config/config_json.hpp"
#include "linux/private_x_server.hpp"
#include "linux/tray_host_process.hpp"
#include "linux/x_support.hpp"
#include "support/scratch_folder.hpp"

namespace vorla {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string PROGRAM = VORLA_BINARY_DIR "/vorla-macro";

// One run of the program, minimized, with the given data folder and a private runtime folder
// of its own (a short path: the show socket's name must fit a socket address); its standard
// error goes to a file in the runtime folder.
class Program {
 public:
  explicit Program(const fs::path& data_dir) {
    char runtime[] = "/tmp/vorla-run-XXXXXX";
    if (mkdtemp(runtime) == nullptr) return;
    runtime_dir_ = runtime;
    const fs::path log = runtime_dir_ / "stderr.log";
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      setenv("VORLA_TEST_DATA_DIR", data_dir.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
      execl(PROGRAM.c_str(), PROGRAM.c_str(), "--start-minimized", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!runtime_dir_.empty()) fs::remove_all(runtime_dir_, ignored);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // True once the program watches the keys: its input listener opens the show socket right
  // after it has asked the X server for the key events. False when it ended or did not get
  // there within 20 s.
  bool wait_ready() {
    if (pid_ <= 0) return false;
    const fs::path socket = runtime_dir_ / "vorla-macro" / "VorlaMacro.Native.2.sock";
    for (int i = 0; i < 2000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        ended_early_ = status;
        return false;
      }
      if (fs::exists(socket)) {
        // The engine marks itself ready a moment after the listener said so.
        std::this_thread::sleep_for(100ms);
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void signal(int number) { kill(pid_, number); }

  // The wait status once the process ended; -1 when it still runs after 10 s.
  int wait_end() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  // What the program wrote on its standard error, after how it ended if it ended early.
  std::string output() const {
    std::ifstream in(runtime_dir_ / "stderr.log");
    std::stringstream text;
    if (ended_early_) text << "ended early, wait status " << *ended_early_ << "\n";
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path runtime_dir_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> ended_early_;
};

std::string describe(int status) {
  if (status == -1) return "still running";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

class ProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::use_private_x_server()) << "Xvfb could not be started";
    // Started hidden, the program sits in this tray with no window.
    tray_host_ = std::make_unique<testing::TrayHostProcess>();
    ASSERT_TRUE(tray_host_->ready()) << "the stand-in tray host did not start";
    driver_ = std::make_unique<xtest::XDriver>();
    ASSERT_TRUE(driver_->ready()) << "needs Xvfb with its keyboard device";
    observer_ = std::make_unique<xtest::OutputObserver>();
    ASSERT_TRUE(observer_->ready());
  }
  void TearDown() override {
    observer_.reset();
    driver_.reset();
  }

  void use_config(const Config& config) {
    ASSERT_TRUE(write_json_file(data_dir_.path() / "macro-config.json", config).ok());
  }

  // Arms the selected macro and holds its trigger until `count` outputs were seen. An attempt
  // can fall short with nothing wrong in the program: the engine refuses the toggle key until
  // it has marked itself ready, which on a loaded machine can come well after the listener
  // opened its socket, and a double-edit step that a stalled machine made later than the
  // lateness limit ends the run and disarms the macro. Such an attempt is ended with Escape,
  // which leaves the macro disarmed whatever the attempt left, and made again once the
  // cooldown after a run is over.
  void arm_and_hold(const char* trigger, std::size_t count, const Program& program) {
    std::string attempts;
    for (int attempt = 0; attempt < 10; ++attempt) {
      observer_->clear();
      driver_->real_key("insert", true);
      driver_->real_key("insert", false);
      driver_->real_key(trigger, true);
      const std::vector<xtest::Seen> seen = observer_->wait_for(count, 3s);
      if (seen.size() >= count) return;
      attempts += "attempt " + std::to_string(attempt + 1) + ":";
      for (const xtest::Seen& output : seen) attempts += " " + output.text();
      attempts += "\n";
      driver_->real_key(trigger, false);
      driver_->real_key("escape", true);
      driver_->real_key("escape", false);
      std::this_thread::sleep_for(500ms);
    }
    FAIL() << "the macro never played " << count << " outputs:\n" << attempts << program.output();
  }

  // What the X server holds down, as text; empty when nothing is.
  std::string held() {
    std::string text;
    for (const std::string& key : driver_->held_keys()) text += key + " ";
    const unsigned buttons = driver_->held_buttons_mask();
    if (buttons != 0) text += "buttons mask " + std::to_string(buttons);
    return text;
  }

  std::unique_ptr<testing::TrayHostProcess> tray_host_;
  std::unique_ptr<xtest::XDriver> driver_;
  std::unique_ptr<xtest::OutputObserver> observer_;
  testing::ScratchFolder data_dir_;
};

// Many starts, each using the drag macro and quitting with SIGTERM: every one must end
// with exit code 0, never with a crash. A crash on quit came about once in 200 such cycles,
// so the test runs many within a time budget (VORLA_QUIT_CYCLES sets a count instead).
TEST_F(ProgramEnd, ManyDragCyclesEachQuitCleanly) {
  int cycles = 300;
  auto budget_end = std::chrono::steady_clock::now() + 75s;
  if (const char* count = std::getenv("VORLA_QUIT_CYCLES")) {
    cycles = std::atoi(count);
    budget_end = std::chrono::steady_clock::time_point::max();
  }
  std::vector<std::string> failures;
  int cycle = 0;
  for (; cycle < cycles && std::chrono::steady_clock::now() < budget_end; ++cycle) {
    Program program(data_dir_.path());
    ASSERT_TRUE(program.wait_ready()) << program.output();
    ASSERT_NO_FATAL_FAILURE(arm_and_hold("f", 3, program));  // wheel notch, then button 1 held
    driver_->real_key("f", false);
    ASSERT_GE(observer_->wait_for(4).size(), 4u) << "the drag did not release";
    program.signal(SIGTERM);
    const int status = program.wait_end();
    if (status != 0) {
      failures.push_back("cycle " + std::to_string(cycle) + ": " + describe(status) + ": " +
                         program.output());
    }
  }
  std::cout << cycle << " cycles\n";
  std::string all;
  for (const std::string& failure : failures) all += failure + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cycle
                                << " quits ended abnormally:\n"
                                << all;
}

}  // namespace
}  // namespace vorla

namespace vorla {
namespace {

// Every way the program can end during a drag hold (button 1 down): a second later the X
// server holds nothing but the trigger, which the test's real keyboard still holds. The
// signals the program handles end it the ordinary way, with exit code 0.
TEST_F(ProgramEnd, NothingStaysHeldAfterAnyEndDuringADragHold) {
  struct Case {
    int signal;
    bool handled;
  };
  const Case cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGQUIT, true}, {SIGKILL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    Program program(data_dir_.path());
    ASSERT_TRUE(program.wait_ready()) << program.output();
    ASSERT_NO_FATAL_FAILURE(arm_and_hold("f", 3, program));
    ASSERT_EQ(held(), "f buttons mask 256");
    program.signal(c.signal);
    const int status = program.wait_end();
    if (c.handled) {
      EXPECT_EQ(describe(status), "exit 0");
    }
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(held(), "f ");
    driver_->real_key("f", false);
  }
}

// SIGKILL in the middle of a repeating double-edit run, once while its edit key is down and
// once while its select button is.
TEST_F(ProgramEnd, NothingStaysHeldAfterSigkillDuringARepeatingDoubleEdit) {
  Config config = default_config();
  config.selectedMode = Mode::Double;
  config.doubleEdit.repeatWhileHeld = true;
  // The widest limit the settings allow: a step made late by a busy machine ends the run.
  config.doubleEdit.maxLatenessMs = 100;
  use_config(config);
  // The outputs are "f down", "f up", "button 1 down", "button 1 up", again and again.
  for (const std::size_t outputs_seen : {5u, 7u}) {
    SCOPED_TRACE(outputs_seen);
    Program program(data_dir_.path());
    ASSERT_TRUE(program.wait_ready()) << program.output();
    ASSERT_NO_FATAL_FAILURE(arm_and_hold("v", outputs_seen, program));
    program.signal(SIGKILL);
    program.wait_end();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(held(), "v ");
    driver_->real_key("v", false);
  }
}

// What an earlier process left held through XTest is released when the program starts; a
// key held on a real device is not touched.
TEST_F(ProgramEnd, StartReleasesWhatXTestDevicesHoldAndNothingElse) {
  driver_->injected_key("a", true);
  driver_->injected_button(3, true);
  driver_->real_key("b", true);
  ASSERT_EQ(held(), "a b buttons mask 1024");
  Program program(data_dir_.path());
  ASSERT_TRUE(program.wait_ready()) << program.output();
  EXPECT_EQ(held(), "b ");
  driver_->real_key("b", false);
  program.signal(SIGTERM);
  EXPECT_EQ(describe(program.wait_end()), "exit 0");
}

}  // namespace
}  // namespace vorla
