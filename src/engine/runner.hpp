#pragma once
// The worker thread's body and the sequence runner: one job at a time from the job channel,
// played as synthetic input on the precise wait.

#include <memory>

#include "engine/engine.hpp"

namespace vorla {

inline constexpr const char* TIMING_LIMIT_EXCEEDED =
    "Timing limit exceeded. Macro stopped; adjust delays or reduce system load.";

// Runs jobs until the absent job arrives or the channel has no sender left. A job that
// fails (an exception from the run or from the status callback) is stopped with
// WORKER_STOPPED_UNEXPECTEDLY, its held outputs released, and the loop goes on.
void worker_loop(JobReceiver jobs, std::weak_ptr<Engine> engine);

// Plays one job; reports through the engine (errors, the last run, the status callback).
void run_job(Engine& engine, const Job& job);

}  // namespace vorla
