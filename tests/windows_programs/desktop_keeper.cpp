// Keeps Wine's desktop in use for the whole Windows test group. Wine's desktop program ends a
// few seconds after the last process that uses the desktop has gone, and the next process
// that needs the desktop starts a new one from itself. That new desktop program keeps the
// starting process's Unix standard error, which under ctest is the pipe that ctest reads a
// test's output from, for as long as anything uses the desktop: ctest then waits on a test
// that has passed until its time limit. The test command starts this before the first test,
// with its output going nowhere, and the end of the Wine server ends it.

#include <windows.h>

// The argument names a file made once the desktop is in use, so that the test command starts
// the first test only then.
int wmain(int argc, wchar_t** argv) {
  // Starts Wine's desktop program if none runs yet (from this process, whose output goes
  // nowhere). A window that only takes messages then ties this process to the desktop; it is
  // no top-level window, so no broadcast reaches it and it never takes the foreground.
  if (GetDesktopWindow() == nullptr) return 1;
  HWND window =
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window == nullptr) return 1;
  if (argc > 1) {
    HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
