#include "app/self_test.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "config/config.hpp"
#include "config/config_json.hpp"
#include "engine/engine_threads.hpp"
#include "engine/state_json.hpp"

namespace vorla {
namespace {

// The argument is UTF-8 text on every system; a plain narrow string would be read in the
// system's legacy code page on Windows and miss any non-ASCII folder.
std::filesystem::path report_file(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The one line on standard error that names why the self-test ends with exit code 1.
void print_failure(const std::string& text) {
  std::fprintf(stderr, "vorla-macro: self-test failed: %s\n", text.c_str());
  std::fflush(stderr);
}

std::string unwritable_report_text(const std::string& report_argument, const std::string& why) {
  return "the report could not be written to \"" + report_argument + "\": " + why;
}

Status write_failure_json(const std::filesystem::path& report_path, const std::string& text) {
  nlohmann::json report = nlohmann::json::object();
  report["error"] = text;
  report["ok"] = false;
  return write_json_file(report_path, report);
}

// Writes the failure report and names the failure on standard error (with the report's
// own failure, when it could not be written either). Gives the exit code 1.
int fail_with(const std::filesystem::path& report_path, const std::string& report_argument,
              const std::string& text) {
  const Status written = write_failure_json(report_path, text);
  print_failure(written ? text
                        : text + " (and " + unwritable_report_text(report_argument,
                                                                     written.error()) + ")");
  return 1;
}

// Asks the engine to shut down without waiting longer than `limit` for its threads; a
// worker stuck in a run would otherwise hold the process forever.
void shutdown_within(const std::shared_ptr<Engine>& engine, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([engine, done] {
    shutdown_engine(*engine);
    done->set_value();
  }).detach();
  finished.wait_for(limit);
}

}  // namespace

std::optional<std::string> self_test_report_path(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == SELF_TEST_SWITCH) {
      if (i + 1 < arguments.size()) return arguments[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void ignore_status(StatusSnapshot) {}

int run_self_test(const std::string& report_argument, const SelfTestSystem& system) {
  const std::filesystem::path report_path = report_file(report_argument);
  auto fail = [&](const std::string& text) { return fail_with(report_path, report_argument, text); };
  auto created = create_engine(
      default_config(), ignore_status, [] {}, system.platform);
  if (!created) return fail(created.error());
  std::shared_ptr<Engine> engine = std::move(created->engine);

  auto listener = system.make_listener();
  if (!listener) return fail(listener.error());
  const Status started =
      start_engine_threads(engine, std::move(created->jobs), std::move(listener.value()));
  if (!started) return fail(started.error());

  const StatusSnapshot first = make_snapshot(*engine);
  if (!first.ready) return fail(first.error);

  std::vector<std::optional<RunReport>> runs;
  for (int run = 0; run < SELF_TEST_RUNS; ++run) {
    // Each check reports only its own run: a run that stores no report leaves none.
    lock_state(*engine)->last_run.reset();
    const Status refused = start_dry_run(*engine);
    if (!refused) return fail(refused.error());
    const auto start = std::chrono::steady_clock::now();
    while (make_snapshot(*engine).running) {
      const auto elapsed = std::chrono::steady_clock::now() - start;
      if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() > 5) {
        // The report first: the shutdown may wait on the stuck worker.
        fail(DRY_CHECK_TIMED_OUT);
        shutdown_within(engine, std::chrono::seconds(2));
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runs.push_back(make_snapshot(*engine).lastRun);
  }
  shutdown_engine(*engine);

  nlohmann::json report = nlohmann::json::object();
  report["ok"] = all_complete(runs);
  report["runs"] = runs_to_json(runs);
  report["runtime"] = SELF_TEST_RUNTIME;
  report["sendsInputs"] = false;
  const Status written = write_json_file(report_path, report);
  if (!written) {
    // The failure report goes the same way and most likely fails alike; it is tried anyway.
    (void)write_failure_json(report_path, written.error());
    print_failure(unwritable_report_text(report_argument, written.error()));
    return 1;
  }
  return 0;
}

}  // namespace vorla
