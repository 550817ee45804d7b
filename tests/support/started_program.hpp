#pragma once
// The end of a program that a test started, its release watcher included. Under Wine every
// process that the program starts keeps the test's Unix standard error, and ctest reads a
// test's output until the last holder is gone: a test ends what it started before it returns.

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <string>

namespace vorla::testing {

// The process that `parent` started from the executable named `exe_name` (the program's
// release watcher), or 0. Found also after `parent` has ended.
inline DWORD child_named(DWORD parent, const std::wstring& exe_name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD found = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, exe_name.c_str()) == 0) {
      found = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return found;
}

// Ends the program (when it still runs) and then its watcher. A program that ended by itself,
// not by the test's hand (`killed`), ends its watcher too, which is expected to end within a
// few seconds, as it does once it has released what the program held: a failure of the test
// otherwise. A watcher still there is ended either way.
inline void end_with_watcher(HANDLE program, DWORD id, const std::wstring& exe_name, bool killed) {
  const bool running = WaitForSingleObject(program, 0) == WAIT_TIMEOUT;
  const bool ended_by_itself = !killed && !running;
  if (running) TerminateProcess(program, 99);
  WaitForSingleObject(program, 30'000);
  const DWORD watcher_id = child_named(id, exe_name);
  if (watcher_id == 0) return;
  HANDLE watcher = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, watcher_id);
  if (watcher == nullptr) return;
  if (WaitForSingleObject(watcher, 10'000) == WAIT_TIMEOUT) {
    EXPECT_FALSE(ended_by_itself) << "the release watcher outlived its program by 10 s";
    TerminateProcess(watcher, 99);
    WaitForSingleObject(watcher, 30'000);
  }
  CloseHandle(watcher);
}

}  // namespace vorla::testing
