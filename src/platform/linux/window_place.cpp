#include "platform/linux/window_place.hpp"

#include <algorithm>

namespace vorla::platform {

WindowPlace fit_into(WindowPlace place, ScreenArea area, int min_width, int min_height) {
  place.width = std::max(min_width, std::min(place.width, area.width));
  place.height = std::max(min_height, std::min(place.height, area.height));
  place.x = std::max(area.x, std::min(place.x, area.x + area.width - place.width));
  place.y = std::max(area.y, std::min(place.y, area.y + area.height - place.height));
  return place;
}

void WindowPlaceKeeper::restore(GtkWindow* window, int min_width, int min_height) const {
  if (!kept_) return;
  WindowPlace place = *kept_;
  // The screen may have changed since: the place is fitted into the monitor it is on (or
  // the nearest one).
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, place.x + place.width / 2,
                                                             place.y + place.height / 2)) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    place = fit_into(place, {area.x, area.y, area.width, area.height}, min_width, min_height);
  }
  gtk_window_set_default_size(window, place.width, place.height);
  gtk_window_move(window, place.x, place.y);
  if (place.maximized) gtk_window_maximize(window);
}

void WindowPlaceKeeper::follow(GtkWindow* window) {
  g_signal_connect(window, "configure-event", G_CALLBACK(on_change), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_change), this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<WindowPlaceKeeper*>(self)->stop_waiting();
                   }),
                   this);
}

// Noted once the loop is idle: a maximise brings a new size and the maximised state in two
// events, and only after both does the window tell its place truly.
gboolean WindowPlaceKeeper::on_change(GtkWidget* window, GdkEvent*, gpointer self) {
  auto* keeper = static_cast<WindowPlaceKeeper*>(self);
  keeper->pending_ = GTK_WINDOW(window);
  if (keeper->idle_ == 0) {
    keeper->idle_ = g_idle_add(
        +[](gpointer self) -> gboolean {
          auto* keeper = static_cast<WindowPlaceKeeper*>(self);
          keeper->idle_ = 0;
          keeper->note(keeper->pending_);
          keeper->pending_ = nullptr;
          return G_SOURCE_REMOVE;
        },
        keeper);
  }
  return FALSE;
}

void WindowPlaceKeeper::note(GtkWindow* window) {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (shown == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return;
  const GdkWindowState state = gdk_window_get_state(shown);
  // Maximised, full screen or iconified, the window is not where it goes back to.
  if ((state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                GDK_WINDOW_STATE_ICONIFIED)) == 0) {
    WindowPlace place;
    gtk_window_get_position(window, &place.x, &place.y);
    gtk_window_get_size(window, &place.width, &place.height);
    kept_ = place;
  }
  if (kept_) kept_->maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

void WindowPlaceKeeper::stop_waiting() {
  if (idle_ != 0) g_source_remove(idle_);
  idle_ = 0;
  pending_ = nullptr;
}

}  // namespace vorla::platform
