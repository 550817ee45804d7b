#include "engine/engine.hpp"

#include <chrono>
#include <utility>

namespace vorla {

namespace {

const std::string& trigger_of(const Config& config, Mode mode) {
  return mode == Mode::Drag ? config.drag.triggerKey : config.doubleEdit.triggerKey;
}

// Sets the stop signal, flag first, then the event. Call with the engine lock held.
void signal_stop_locked(Engine& engine) {
  engine.stop_flag.store(true);
  engine.stop_event->set();
}

// The whole decision to start a run, the reset of the stop signal and the queuing, in the
// caller's one critical section. A real run starts only for the armed macro, so a stop,
// disarm or shutdown that comes first is seen here, and one that comes later finds the
// signal already reset and reaches the run.
Result<bool> queue_run_locked(Engine& engine, EngineState& state, Mode mode, bool dry) {
  if (engine.shut_down.load() || !state.ready) return error(ENGINE_NOT_READY_FOR_RUN);
  if (state.current_job) return false;
  if (!dry) {
    if (state.armed != mode) return false;
    if (engine.platform->now() < state.cooldown_until) return false;
  }
  Job job{state.config, mode, dry};
  engine.stop_event->reset();
  engine.stop_flag.store(false);
  state.current_job = job;
  // No run is in progress (checked above), so the worker is waiting or about to.
  engine.handoff->draw_worker_here();
  std::optional<Job> message(std::move(job));
  if (!engine.job_sender.try_send(message)) {
    state.current_job.reset();
    return error(WORKER_UNAVAILABLE);
  }
  return true;
}

}  // namespace

Engine::~Engine() {
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.detach();
  }
}

Result<CreatedEngine> create_engine(Config config, StatusCallback status_callback,
                                    ShowCallback show_callback,
                                    std::shared_ptr<platform::Platform> platform) {
  auto [sender, receiver] = JobChannel::make();
  auto stop_event = platform->create_stop_event();
  if (!stop_event) return error(stop_event.error());

  auto engine = std::make_shared<Engine>();
  engine->state.config = std::make_shared<const Config>(std::move(config));
  engine->state.cooldown_until = platform->now();
  engine->platform = std::move(platform);
  engine->job_sender = std::move(sender);
  engine->handoff = engine->platform->create_worker_handoff();
  engine->status_callback = std::move(status_callback);
  engine->show_callback = std::move(show_callback);
  engine->stop_event = std::move(stop_event.value());
  return CreatedEngine{std::move(engine), std::move(receiver)};
}

StateLock lock_state(Engine& engine) {
  return StateLock(engine);
}

void set_warning(Engine& engine, std::string text) {
  std::lock_guard lock(engine.warning_mutex);
  engine.warning = std::move(text);
}

void interrupt_run(Engine& engine) {
  std::lock_guard lock(engine.mutex);
  signal_stop_locked(engine);
}

void request_stop(Engine& engine) {
  {
    std::lock_guard lock(engine.mutex);
    engine.state.armed.reset();
    signal_stop_locked(engine);
  }
  emit_status(engine);
}

void stop_with_error(Engine& engine, std::string text) {
  {
    std::lock_guard lock(engine.mutex);
    engine.state.armed.reset();
    engine.state.error = std::move(text);
    signal_stop_locked(engine);
  }
  emit_status(engine);
}

Status arm_macro(Engine& engine, Mode mode) {
  {
    std::unique_lock lock(engine.mutex);
    EngineState& state = engine.state;
    if (engine.shut_down.load() || !state.ready) return error(ENGINE_NOT_READY_FOR_ARMING);
    if (state.armed == mode) {
      lock.unlock();
      request_stop(engine);
      return {};
    }
    if (state.current_job) return error(WAIT_FOR_CURRENT_MACRO);
    if (state.config->selectedMode != mode) {
      auto selected = std::make_shared<Config>(*state.config);
      selected->selectedMode = mode;
      state.config = std::move(selected);
    }
    state.armed = mode;
    state.error.clear();
  }
  emit_status(engine);
  return {};
}

Result<bool> start_run(Engine& engine, Mode mode, bool dry) {
  Result<bool> queued = false;
  {
    std::lock_guard lock(engine.mutex);
    queued = queue_run_locked(engine, engine.state, mode, dry);
  }
  if (queued && *queued) emit_status(engine);
  return queued;
}

Status start_dry_run(Engine& engine) {
  {
    std::lock_guard lock(engine.mutex);
    if (engine.state.current_job) return error(STOP_CURRENT_MACRO_FIRST);
  }
  request_stop(engine);
  Result<bool> queued = start_run(engine, Mode::Double, true);
  if (!queued) return error(queued.error());
  if (!*queued) return error(WORKER_BUSY);
  return {};
}

void finish_run(Engine& engine, const Job& job) {
  const std::uint64_t cooldown_ms =
      job.mode == Mode::Double ? job.config->doubleEdit.cooldownMs : job.config->drag.settleMs;
  {
    std::lock_guard lock(engine.mutex);
    engine.state.current_job.reset();
    engine.state.cooldown_until =
        engine.platform->now() + std::chrono::milliseconds(static_cast<std::int64_t>(cooldown_ms));
  }
  emit_status(engine);
}

namespace {

// The status callback for a failure path: a failure of its own is dropped.
void emit_status_quietly(Engine& engine) noexcept {
  try {
    emit_status(engine);
  } catch (...) {
  }
}

// Records the error text; with no memory left for it the rest of the change still holds.
void record_error_locked(EngineState& state, const char* text) noexcept {
  try {
    state.error = text;
  } catch (...) {
  }
}

}  // namespace

void stop_after_failure(Engine& engine, const char* text) noexcept {
  {
    std::lock_guard lock(engine.mutex);
    engine.state.armed.reset();
    record_error_locked(engine.state, text);
    signal_stop_locked(engine);
  }
  emit_status_quietly(engine);
}

void end_job(Engine& engine, const Job& job) noexcept {
  try {
    finish_run(engine, job);
    return;
  } catch (...) {
  }
  {
    std::lock_guard lock(engine.mutex);
    engine.state.current_job.reset();
  }
  stop_after_failure(engine, WORKER_STOPPED_UNEXPECTEDLY);
}

void engine_thread_lost(Engine& engine, const char* text, bool worker) noexcept {
  {
    std::lock_guard lock(engine.mutex);
    EngineState& state = engine.state;
    state.ready = false;
    state.thread_lost = true;
    state.armed.reset();
    state.held_keys.clear();
    if (worker) state.current_job.reset();
    record_error_locked(state, text);
    try {
      state.not_ready_reason = text;
    } catch (...) {
    }
    signal_stop_locked(engine);
  }
  emit_status_quietly(engine);
}

StatusSnapshot make_snapshot(Engine& engine) {
  StatusSnapshot snapshot;
  std::unique_lock state_lock(engine.mutex);
  std::unique_lock warning_lock(engine.warning_mutex);
  const EngineState& state = engine.state;
  // The settings are never changed in place: the copy is made after the locks are let go.
  const SharedConfig config = state.config;
  snapshot.armed = state.armed;
  snapshot.running = state.current_job.has_value();
  snapshot.ready = state.ready;
  snapshot.error = state.error;
  snapshot.warning = engine.warning;
  snapshot.lastRun = state.last_run;
  snapshot.focused = engine.platform->own_window_focused();
  snapshot.sequence = ++engine.state.snapshot_sequence;
  state_lock.unlock();
  warning_lock.unlock();
  snapshot.config = clone_config(*config);
  return snapshot;
}

void emit_status(Engine& engine) {
  StatusSnapshot snapshot = make_snapshot(engine);
  if (engine.status_callback) engine.status_callback(std::move(snapshot));
}

void handle_key(Engine& engine, std::string_view name, bool down, bool own_window_focused) {
  if (engine.shut_down.load()) return;
  std::unique_lock lock(engine.mutex);
  EngineState& state = engine.state;

  if (!down) {
    if (auto held = state.held_keys.find(name); held != state.held_keys.end()) {
      state.held_keys.erase(held);
    }
    const std::optional<Job>& job = state.current_job;
    if (job && !job->dry && name == trigger_of(*job->config, job->mode) &&
        (job->mode == Mode::Drag || job->config->doubleEdit.repeatWhileHeld)) {
      signal_stop_locked(engine);
    }
    return;
  }

  if (!state.held_keys.emplace(name).second) return;  // auto-repeat of a held key
  if (name == "escape") {
    lock.unlock();
    request_stop(engine);
    return;
  }
  if (own_window_focused) return;
  if (name == state.config->toggleKey) {
    const Mode mode = state.config->selectedMode;
    lock.unlock();
    (void)arm_macro(engine, mode);  // a refusal of the toggle key is not shown
    return;
  }
  if (!state.armed) return;
  if (name != trigger_of(*state.config, *state.armed)) return;

  Result<bool> queued = queue_run_locked(engine, state, *state.armed, false);
  lock.unlock();
  if (!queued) {
    stop_with_error(engine, queued.error());
  } else if (*queued) {
    emit_status(engine);
  }
}

void replace_config(Engine& engine, Config config) {
  std::lock_guard lock(engine.mutex);
  engine.state.config = std::make_shared<const Config>(std::move(config));
  // Saved settings do not bring lost hooks back: the reason they are gone stays shown.
  engine.state.error = engine.state.not_ready_reason;
}

void mark_hooks_ready(Engine& engine) {
  std::lock_guard lock(engine.mutex);
  // A listener that replied and then failed, before this, stays failed.
  if (!engine.state.thread_lost) engine.state.ready = true;
}

bool own_window_focused(Engine& engine) {
  return engine.platform->own_window_focused();
}

void add_engine_thread(Engine& engine, std::thread thread) {
  std::lock_guard lock(engine.threads_mutex);
  engine.threads.push_back(std::move(thread));
}

void set_listener_quit(Engine& engine, std::shared_ptr<platform::ListenerQuit> quit) {
  std::lock_guard lock(engine.threads_mutex);
  engine.listener_quit = std::move(quit);
}

void shutdown_engine(Engine& engine) {
  if (engine.shut_down.exchange(true)) return;
  request_stop(engine);

  std::shared_ptr<platform::ListenerQuit> quit;
  {
    std::lock_guard lock(engine.threads_mutex);
    quit = engine.listener_quit;
  }
  if (quit) quit->quit();

  (void)engine.job_sender.send(std::nullopt);

  std::lock_guard lock(engine.threads_mutex);
  std::vector<std::thread> threads = std::move(engine.threads);
  engine.threads.clear();
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace vorla
