#pragma once
// The application's shared state: built once at start, looked up by the commands and the
// window, tray and run-loop handlers, kept until the process ends.

#include <atomic>
#include <filesystem>
#include <memory>

#include "app/prefs.hpp"
#include "engine/engine.hpp"

namespace vorla {

struct AppState {
  std::filesystem::path data_dir;     // never changes
  std::shared_ptr<Engine> engine;     // the only long-lived strong owner of the engine
  SharedPrefs prefs;                  // replaced only by a successful set_pref
  std::atomic<bool> quitting{false};  // set before an exit the user asked for
};

}  // namespace vorla
