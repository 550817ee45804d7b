#pragma once
// The small interface through which the engine reaches the system: the monotonic clock,
// the stop signal, the precise timer, the thread priority, synthetic input and whether
// the program's own window is in front. Portable: no system header is included here.
//
// Backends: src/platform/linux (X11, timerfd, eventfd), src/platform/windows (Win32),
// and src/platform/fake (a virtual clock and a recorded output, for tests).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config/result.hpp"

namespace vorla::platform {

// The system that failure sentences name when it refuses a request.
#ifdef _WIN32
#define VORLA_SYSTEM_NAME "Windows"
#else
#define VORLA_SYSTEM_NAME "Linux"
#endif

// Monotonic time since an arbitrary fixed origin of the backend.
using MonoTime = std::chrono::nanoseconds;

// A manual-reset event: once set it stays set until reset; every wait that begins
// while it is set ends at once.
class StopEvent {
 public:
  virtual ~StopEvent() = default;
  virtual void set() = 0;
  virtual void reset() = 0;
  // Blocks until the event is set (the drag macro's hold).
  virtual void wait() = 0;
};

enum class TimerWait : std::uint8_t {
  Stop,    // the stop event was set (it wins a tie with the timer)
  Timer,   // the timer fired
  Failed,  // the wait itself failed
};

// A one-shot high-resolution timer owned by one run, used only on the worker thread.
class PreciseTimer {
 public:
  virtual ~PreciseTimer() = default;
  // Arms the timer to fire after `due_100ns` units of 100 ns from now (always > 0);
  // replaces any earlier due time. False when the system refuses.
  virtual bool arm(std::int64_t due_100ns) = 0;
  // Waits for the stop event or the timer, whichever comes first.
  virtual TimerWait wait(StopEvent& stop) = 0;
  virtual void cancel() = 0;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// One synthetic input record: a key by scan code, a mouse button, or one wheel notch.
struct SyntheticInput {
  enum class Kind : std::uint8_t { Key, Button, Wheel };
  Kind kind = Kind::Key;
  std::uint16_t scan_code = 0;             // Key: set-1 make code without the E0 prefix
  bool extended = false;                   // Key: the E0-prefixed keys
  MouseButton button = MouseButton::Left;  // Button
  bool down = false;                       // Key, Button: press (true) or release (false)
  std::int32_t wheel_delta = 0;            // Wheel: +120 (away from the user) or -120
};

// Written into every synthetic input record the program sends (the Windows record's extra
// information), so the program's own input can be recognised. ASCII "VRLM".
inline constexpr std::uint32_t SYNTHETIC_INPUT_MARKER = 0x5652'4C4D;

// Where the worker thread wakes for a job. A thread woken on an idle processor starts late
// (waking a halted processor takes tens of microseconds, more in a virtual machine), while
// the processor of the thread that hands the job over is awake: so that thread draws the
// worker onto its own processor just before the hand-over, and the worker lets go of that
// tie as its run starts, leaving its timing to run wherever the system puts it. The calls
// are hints: a refusal leaves the worker where it was. This base does nothing.
class WorkerHandoff {
 public:
  virtual ~WorkerHandoff() = default;
  // On the worker thread: before its first job, and as it ends (after which nothing is drawn).
  virtual void enter_worker() {}
  virtual void leave_worker() {}
  // On a thread about to hand a job to a waiting worker.
  virtual void draw_worker_here() {}
  // On the worker thread as each run starts.
  virtual void release_worker() {}
};

// The priority scale of the system's thread priorities: 0 is normal, 1 above normal.
inline constexpr int PRIORITY_NORMAL = 0;
inline constexpr int PRIORITY_ABOVE_NORMAL = 1;

class Platform {
 public:
  virtual ~Platform() = default;

  virtual MonoTime now() = 0;

  // The engine's stop signal. Error: the system's refusal, e.g. "Windows error 8".
  virtual Result<std::unique_ptr<StopEvent>> create_stop_event() = 0;

  // Called on the worker thread at the start of each run.
  virtual Result<std::unique_ptr<PreciseTimer>> create_timer() = 0;

  // The calling thread's priority on the scale above, and a change of it.
  virtual int thread_priority() = 0;
  virtual bool set_thread_priority(int priority) = 0;

  // One processor spin-wait hint in a busy wait.
  virtual void spin_pause() = 0;

  // Hands one record to the system. Error: the system's refusal as a sentence.
  virtual Status send_input(const SyntheticInput& input) = 0;

  // Whether the foreground window belongs to this process.
  virtual bool own_window_focused() = 0;

  // The hand-over of one engine's jobs to its worker thread.
  virtual std::shared_ptr<WorkerHandoff> create_worker_handoff() {
    return std::make_shared<WorkerHandoff>();
  }

  // Gives the calling thread the name that debuggers and process tools show (shortened
  // where the system allows fewer characters). Nothing happens where names are unknown.
  virtual void name_current_thread(const char* /*name*/) {}
};

// The backend of the system this program was built for.
std::shared_ptr<Platform> native_platform();

// Told by the window layer whenever the program's own window gains or loses the focus;
// `own_window_focused` answers from it on Linux (false until told). Windows asks the system
// for the foreground window instead and ignores this.
void set_own_window_focused(bool focused);

}  // namespace vorla::platform

namespace vorla::platform {

// Ends the input listener thread's loop. Made before the listener thread starts, so a
// shutdown that comes before the loop has begun is never missed; safe from any thread,
// before or after the loop started, and more than once.
class ListenerQuit {
 public:
  virtual ~ListenerQuit() = default;
  virtual void quit() = 0;
};

}  // namespace vorla::platform
