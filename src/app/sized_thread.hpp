#pragma once
// Runs one task on a thread of its own with an explicit stack size and waits for it.

#include <cstddef>
#include <functional>

#include "config/result.hpp"

namespace vorla {

enum class SizedThreadEnd { Finished, Failed };

// Runs `task` on a new thread with `stack_bytes` of stack and waits for it to end.
// Finished: the task returned; Failed: it ended by an exception. Error: the system's
// description of why the thread could not be created.
Result<SizedThreadEnd> run_on_sized_thread(std::size_t stack_bytes,
                                           const std::function<void()>& task);

}  // namespace vorla
