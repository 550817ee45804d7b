#pragma once
// Where the window was and how (its place on the screen, its size, maximised or not), kept
// for as long as the program runs: a window made again after it was let go to the tray comes
// back as the user left it, fitted into the screen. The first window of a run has no place
// kept and opens as configured.

#include <gtk/gtk.h>

#include <optional>

namespace vorla::platform {

struct WindowPlace {
  int x = 0;  // the window's top-left corner on the screen
  int y = 0;
  int width = 0;  // its size when it is not maximised
  int height = 0;
  bool maximized = false;
};

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// `place` within `area` (the work area of its monitor): never smaller than the minimum size,
// otherwise no larger than the area, and moved as little as it takes to lie inside it.
WindowPlace fit_into(WindowPlace place, ScreenArea area, int min_width, int min_height);

class WindowPlaceKeeper {
 public:
  WindowPlaceKeeper() = default;
  WindowPlaceKeeper(const WindowPlaceKeeper&) = delete;
  WindowPlaceKeeper& operator=(const WindowPlaceKeeper&) = delete;
  ~WindowPlaceKeeper() { stop_waiting(); }

  // Gives a new window, before it is shown, the place kept from the last one (if any).
  void restore(GtkWindow* window, int min_width, int min_height) const;
  // Follows `window`'s place from now until it is unmapped.
  void follow(GtkWindow* window);

 private:
  static gboolean on_change(GtkWidget* window, GdkEvent*, gpointer self);
  void note(GtkWindow* window);
  void stop_waiting();

  std::optional<WindowPlace> kept_;
  GtkWindow* pending_ = nullptr;  // the window whose change is noted when the loop is idle
  guint idle_ = 0;
};

}  // namespace vorla::platform
