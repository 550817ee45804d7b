#pragma once
// The program's one top-level window around the page's web view: without a system title
// bar, with the system's shadow where the desktop composites and its own resize edges where it
// does not, its background colour before the page paints, the move and the maximise
// toggle that the page's title bar asks for, and the mouse's side buttons passed on to the
// page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/linux/resize_edges.hpp"
#include "platform/linux/window_place.hpp"
#include "platform/shell_host.hpp"

namespace vorla::platform {

class MainWindow {
 public:
  struct Events {
    // The window gained (true) or lost (false) the keyboard focus.
    std::function<void(bool active)> active_changed;
    // The window is gone with its view; `was_active`: it had the focus until then.
    std::function<void(bool was_active)> destroyed;
  };

  explicit MainWindow(Events events) : events_(std::move(events)) {}
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes the window (not yet shown) around `view`, which it takes over. `icons`: a list
  // of GdkPixbuf (may be null).
  void build(const WindowConfig& config, GList* icons, WebKitWebView* view);
  void destroy();

  // Null when there is no window.
  GtkWindow* window() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* view() const { return view_; }
  // Any thread.
  bool alive() const { return alive_.load(); }

  // A move by the window manager from the left-button press on the page that led here;
  // false when there is none (the press is used once).
  bool start_move_drag();
  void toggle_maximize();

  // For a request the user made outside the program (a second start), with its activation
  // (activation.hpp; empty: none came): a window manager with focus-stealing prevention lets
  // the window take the focus only for a user time as late as the request.
  // Gives the window that time before it is mapped (once it is realized).
  void take_user_time(const std::string& activation);
  // Shows it in front with the focus; a launcher's startup notice ends with it.
  void present(const std::string& activation);

 private:
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_active_changed(GObject* window, GParamSpec*, gpointer self);
  static void on_destroyed(GtkWidget*, gpointer self);

  Events events_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  ResizeEdges edges_;
  WindowPlaceKeeper place_;  // kept from one window to the next
  std::atomic<bool> alive_{false};
  bool was_active_ = false;
  bool left_pressed_ = false;
  double press_x_ = 0;
  double press_y_ = 0;
  guint32 press_time_ = 0;
};

}  // namespace vorla::platform
