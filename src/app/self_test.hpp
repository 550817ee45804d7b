#pragma once
// The headless self-test: twelve dry checks of the double-edit timing with the real input
// listener installed, and a JSON report.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/result.hpp"
#include "engine/engine.hpp"
#include "platform/input_listener.hpp"

namespace vorla {

inline constexpr const char* SELF_TEST_SWITCH = "--self-test";
inline constexpr int SELF_TEST_RUNS = 12;
inline constexpr const char* DRY_CHECK_TIMED_OUT = "Dry check timed out.";

// Identifies the native build in the report.
#ifdef _WIN32
inline constexpr const char* SELF_TEST_RUNTIME = "C++20, native Windows";
#else
inline constexpr const char* SELF_TEST_RUNTIME = "C++20, native Linux/X11";
#endif

// The report path: the argument after the first "--self-test" (exact match) of the list,
// whose first element is the program path. None when the switch is missing or last.
std::optional<std::string> self_test_report_path(const std::vector<std::string>& arguments);

// The self-test's status callback: drops the snapshot.
void ignore_status(StatusSnapshot snapshot);

// What the self-test runs on: the system, or stand-ins in tests.
struct SelfTestSystem {
  std::shared_ptr<platform::Platform> platform;
  std::function<Result<std::unique_ptr<platform::InputListener>>()> make_listener;
};

// Runs the self-test and writes the success or the failure report to `report_path` (UTF-8
// text, used unchanged as the file's path).
// Returns the exit code: 0 when the success report was written, 1 otherwise, after one line
// on standard error that names the failure (and the report's own, when none could be
// written). On 1 the
// engine's threads may still run (a dry check that never ended, hooks that never came
// up): end the process without waiting for them.
int run_self_test(const std::string& report_path, const SelfTestSystem& system);

}  // namespace vorla
