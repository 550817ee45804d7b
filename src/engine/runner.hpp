#pragma once
// The worker thread's body and the sequence runner: one job at a time from the job channel,
// played as synthetic input on the precise wait.

#include <memory>

#include "engine/engine.hpp"

namespace vorla {

inline constexpr const char* TIMING_LIMIT_EXCEEDED =
    "Timing limit exceeded. Macro stopped; adjust delays or reduce system load.";
inline constexpr const char* WORKER_STOPPED_UNEXPECTEDLY = "The macro worker stopped unexpectedly.";

// Runs jobs until the absent job arrives or the channel has no sender left.
void worker_loop(JobReceiver jobs, std::weak_ptr<Engine> engine);

// Plays one job; reports through the engine (errors, the last run, the status callback).
void run_job(Engine& engine, const Job& job);

}  // namespace vorla
