#pragma once
// The engine: the one shared object through which every thread drives the macros. It holds
// the settings, whether the hooks are ready, the armed macro, the run in progress and the
// report of the last double-edit cycle, and it hands runs to the worker thread through a
// channel of capacity 1. Every change is pushed out through the status callback, always
// after the engine lock has been released.
//
// Locks: `mutex` guards `state`; `warning_mutex` guards `warning`; `threads_mutex` guards
// `threads` and `listener_quit`. The only nesting is `mutex`, then `warning_mutex`
// (make_snapshot).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "config/result.hpp"
#include "engine/channel.hpp"
#include "platform/platform.hpp"

namespace vorla {

// The settings as the engine keeps them: never changed in place, only replaced, so a run
// holds the settings of its start without copying them.
using SharedConfig = std::shared_ptr<const Config>;

// One run, sent to the worker and kept as the running job.
struct Job {
  SharedConfig config;  // the settings when the run was queued
  Mode mode = Mode::Drag;
  bool dry = false;  // timed and measured, but no input is sent
};

// One step of a double-edit cycle that was carried out.
struct Sample {
  std::uint64_t at = 0;  // planned offset from the cycle start, ms
  double actual = 0.0;   // measured offset from the cycle start, ms
  std::string key;
  bool down = false;
};

// The result of one double-edit cycle.
struct RunReport {
  std::string status;  // "complete", "cancelled" or "late"
  bool dry = false;
  double durationMs = 0.0;
  double maxLatenessMs = 0.0;
  std::vector<Sample> samples;
};

// The state the page sees.
struct StatusSnapshot {
  Config config;
  std::optional<Mode> armed;
  bool running = false;
  bool ready = false;
  std::string error;
  std::string warning;
  std::optional<RunReport> lastRun;
  bool focused = false;
  // Taken under the engine lock and larger for every later snapshot: a receiver that gets
  // snapshots from several threads drops one older than the last it delivered.
  std::uint64_t sequence = 0;
};

// Called with a fresh snapshot after state changes, from any engine thread, possibly from
// several at once; never while an engine lock is held.
using StatusCallback = std::function<void(StatusSnapshot)>;
// Called on the listener thread when a second instance asks for the window.
using ShowCallback = std::function<void()>;

using JobChannel = OneSlotChannel<std::optional<Job>>;
using JobSender = JobChannel::Sender;
using JobReceiver = JobChannel::Receiver;

// Only ever touched with Engine::mutex held.
struct EngineState {
  SharedConfig config;  // replaced as a whole, never changed in place
  std::string error;                             // the last error shown to the user; empty: none
  std::optional<Job> current_job;                // present while a run is queued or running
  std::optional<RunReport> last_run;             // the last double-edit cycle
  platform::MonoTime cooldown_until{};           // no real run starts before this time
  std::set<std::string, std::less<>> held_keys;  // keys seen down and not yet up
  bool ready = false;                            // the input hooks are installed
  bool thread_lost = false;                      // an engine thread ended by a failure
  // Why the engine will never become ready (its input hooks did not start, or an engine
  // thread was lost); a change of settings leaves this text as the error.
  std::string not_ready_reason;
  std::optional<Mode> armed;                     // the armed macro; none: disarmed
  std::uint64_t snapshot_sequence = 0;           // the sequence number of the last snapshot
};

struct Engine {
  std::shared_ptr<platform::Platform> platform;
  JobSender job_sender;
  // Draws the waiting worker to the thread that queues its job; shared with the worker.
  std::shared_ptr<platform::WorkerHandoff> handoff;
  StatusCallback status_callback;
  ShowCallback show_callback;

  std::mutex mutex;
  EngineState state;

  // The stop signal: the flag is set first, then the event; both are set and reset only
  // with `mutex` held, so a stop can never fall between the decision to start a run and
  // its queuing.
  std::unique_ptr<platform::StopEvent> stop_event;
  std::atomic<bool> stop_flag{false};

  std::mutex threads_mutex;
  std::vector<std::thread> threads;  // worker, then listener; joined by shutdown_engine
  // Ends the listener's loop; set before the listener thread starts.
  std::shared_ptr<platform::ListenerQuit> listener_quit;

  std::mutex warning_mutex;
  std::string warning;  // the settings-load warning; empty when none

  std::atomic<bool> shut_down{false};

  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Threads still in the list (no shutdown happened) are let go rather than joined.
  ~Engine();
};

struct CreatedEngine {
  std::shared_ptr<Engine> engine;
  JobReceiver jobs;  // the receiving end of the job channel, for the worker
};

// Exclusive access to the engine state for as long as it lives. While it is held, call no
// other engine operation and not the status callback.
class StateLock {
 public:
  explicit StateLock(Engine& engine) : lock_(engine.mutex), state_(engine.state) {}
  EngineState& operator*() { return state_; }
  EngineState* operator->() { return &state_; }
  void unlock() { lock_.unlock(); }

 private:
  std::unique_lock<std::mutex> lock_;
  EngineState& state_;
};

inline constexpr const char* ENGINE_NOT_READY_FOR_ARMING = "The native input engine is not ready.";
inline constexpr const char* ENGINE_NOT_READY_FOR_RUN = "The native engine is not ready.";
inline constexpr const char* WAIT_FOR_CURRENT_MACRO = "Wait for the current macro to stop.";
inline constexpr const char* WORKER_UNAVAILABLE = "The input worker is unavailable.";
inline constexpr const char* STOP_CURRENT_MACRO_FIRST = "Stop the current macro first.";
inline constexpr const char* WORKER_BUSY = "The worker is busy.";

Result<CreatedEngine> create_engine(Config config, StatusCallback status_callback,
                                    ShowCallback show_callback,
                                    std::shared_ptr<platform::Platform> platform);

StateLock lock_state(Engine& engine);

void set_warning(Engine& engine, std::string text);
// Ends the current run at its next wait; the macro stays armed; nothing is emitted.
void interrupt_run(Engine& engine);
// Stops and disarms; always emits.
void request_stop(Engine& engine);
// Stops, disarms and records the text as the error; emits once.
void stop_with_error(Engine& engine, std::string text);
// Arms the macro, or disarms it when it is the armed one.
Status arm_macro(Engine& engine, Mode mode);
// Queues a run: true when queued, false when quietly refused (a run in progress, a real
// run within the cool-down or for a macro that is not armed), or an error text.
Result<bool> start_run(Engine& engine, Mode mode, bool dry);
Status start_dry_run(Engine& engine);
// Called by the worker after every job, however it ended.
void finish_run(Engine& engine, const Job& job);

inline constexpr const char* WORKER_STOPPED_UNEXPECTEDLY = "The macro worker stopped unexpectedly.";
inline constexpr const char* LISTENER_STOPPED_UNEXPECTEDLY =
    "The input listener stopped unexpectedly.";

// The failure paths of the engine threads. None of them throws: a status callback that
// throws, or memory that runs out, leaves the state changed and the callback uncalled.
//
// A run that failed: stops and disarms and records the text, as stop_with_error does.
void stop_after_failure(Engine& engine, const char* text) noexcept;
// The worker's end of a job: finish_run, and should that fail, the job still ends and
// the failure is recorded as the worker's.
void end_job(Engine& engine, const Job& job) noexcept;
// An engine thread ended by a failure (the listener: LISTENER_STOPPED_UNEXPECTEDLY; the
// worker: WORKER_STOPPED_UNEXPECTEDLY): the engine is not ready and never becomes so again,
// any run is stopped (its held outputs are released by the worker), the macro is disarmed,
// the keys seen down are forgotten and the text recorded. A lost worker also ends the
// current job, which no worker will finish any more.
void engine_thread_lost(Engine& engine, const char* text, bool worker) noexcept;
StatusSnapshot make_snapshot(Engine& engine);
// Takes a snapshot and calls the status callback with it; call with no engine lock held.
void emit_status(Engine& engine);
// One key event from the hooks.
void handle_key(Engine& engine, std::string_view name, bool down, bool own_window_focused);
// New (validated) settings. The error is cleared, unless the engine can no longer become
// ready: then the reason for that stays the error.
void replace_config(Engine& engine, Config config);
void mark_hooks_ready(Engine& engine);
// Whether the foreground window belongs to this process.
bool own_window_focused(Engine& engine);

// For the start-up of the engine threads: records a thread to be joined at shutdown, and
// the object that ends the listener's loop.
void add_engine_thread(Engine& engine, std::thread thread);
void set_listener_quit(Engine& engine, std::shared_ptr<platform::ListenerQuit> quit);

// Stops, ends the listener and the worker and joins both; does its work only once.
void shutdown_engine(Engine& engine);

}  // namespace vorla
