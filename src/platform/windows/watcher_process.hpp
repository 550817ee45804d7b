#pragma once
// The one call that makes the release watcher's process. Tests replace it to play a system
// that will not put the watcher in a job of its own (Windows nests a job inside another only
// where neither sets UI limits), or to cut the watcher's start short.

#include <windows.h>

namespace vorla::platform {

// CreateProcessW with the handles that the attribute list of `startup` names inherited, and
// with no environment or folder of its own. `job` is the job that this list puts the new
// process in from its start (PROC_THREAD_ATTRIBUTE_JOB_LIST), or null when it names none.
using CreateWatcherCall = BOOL (*)(const wchar_t* path, wchar_t* command, DWORD flags,
                                   STARTUPINFOEXW& startup, HANDLE job,
                                   PROCESS_INFORMATION& process);

// The system's call.
BOOL create_watcher_process(const wchar_t* path, wchar_t* command, DWORD flags,
                            STARTUPINFOEXW& startup, HANDLE job, PROCESS_INFORMATION& process);

// create_watcher_process unless replaced; called by start_release_watcher only.
extern CreateWatcherCall create_watcher;

}  // namespace vorla::platform
