#include "platform/linux/main_window.hpp"

#include <gdk/gdkx.h>

#include <cstdio>
#include <string>

#include "platform/linux/activation.hpp"
#include "platform/linux/page_bridge.hpp"

namespace vorla::platform {

namespace {

// Whether GTK's own decoration draws a shadow here: the desktop composites, and the window
// manager takes the shadow as the frame's extents. Without such a window manager GTK would
// draw a solid frame instead, which the page's own border does not want.
bool system_shadow(GdkScreen* screen) {
  if (!gdk_screen_is_composited(screen) || gdk_screen_get_rgba_visual(screen) == nullptr) {
    return false;
  }
  return !GDK_IS_X11_SCREEN(screen) ||
         gdk_x11_screen_supports_net_wm_hint(screen,
                                             gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"));
}

}  // namespace

void MainWindow::build(const WindowConfig& config, GList* icons, WebKitWebView* view) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  view_ = view;
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  // The page draws its own title bar. Where the desktop composites, the window keeps the
  // system's shadow: GTK's own decoration with an empty, hidden title bar draws it, with the
  // resize borders in the shadow around the window. Elsewhere the window has no decoration
  // at all and its own resize edges along the inside of its border.
  const bool shadow = system_shadow(gtk_widget_get_screen(window_));
  if (shadow) {
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(titlebar, TRUE);
    gtk_window_set_titlebar(window, titlebar);
  } else {
    gtk_window_set_decorated(window, FALSE);
  }
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_set_resizable(window, TRUE);
  // The minimum size is the page's: with the shadow, the content asks for it and GTK adds
  // the shadow around it; without, the window's own hints say it.
  if (!shadow) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (icons != nullptr) gtk_window_set_icon_list(window, icons);
  // A window made again comes back where and as the last one was.
  place_.restore(window, config.min_width, config.min_height);
  place_.follow(window);

  char colour[16];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", config.background_red,
                config.background_green, config.background_blue);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rules = std::string("window.vorla-main { background-color: ") + colour + "; }";
  gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(window_);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(style, "vorla-main");
  g_object_unref(css);

  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<MainWindow*>(self)->destroy();
                   }),
                   this);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  if (shadow) {
    gtk_widget_set_size_request(overlay, config.min_width, config.min_height);
  } else {
    edges_.add_to(GTK_OVERLAY(overlay));
  }
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
                     static_cast<MainWindow*>(self)->edges_.set_enabled(
                         (event->new_window_state &
                          (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroyed), this);
  alive_.store(true);
}

void MainWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

bool MainWindow::start_move_drag() {
  if (!left_pressed_ || window_ == nullptr) return false;
  left_pressed_ = false;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, static_cast<int>(press_x_),
                             static_cast<int>(press_y_), press_time_);
  return true;
}

void MainWindow::toggle_maximize() {
  if (window_ == nullptr) return;
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

void MainWindow::take_user_time(const std::string& activation) {
  const std::uint32_t time = activation_time(activation);
  GdkWindow* window = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
  if (time != 0 && window != nullptr && GDK_IS_X11_WINDOW(window)) {
    gdk_x11_window_set_user_time(window, time);
  }
}

void MainWindow::present(const std::string& activation) {
  if (window_ == nullptr) return;
  GtkWindow* window = GTK_WINDOW(window_);
  if (is_launcher_id(activation)) gtk_window_set_startup_id(window, activation.c_str());
  take_user_time(activation);
  const std::uint32_t time = activation_time(activation);
  if (time != 0) {
    gtk_window_present_with_time(window, time);
  } else {
    gtk_window_present(window);
  }
}

// Side buttons become DOM events; the left button's press is kept for a window drag.
gboolean MainWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* shell = static_cast<MainWindow*>(self);
  const bool press = event->type == GDK_BUTTON_PRESS;
  const bool release = event->type == GDK_BUTTON_RELEASE;
  if (event->button == 1) {
    if (press) {
      shell->left_pressed_ = true;
      shell->press_x_ = event->x_root;
      shell->press_y_ = event->y_root;
      shell->press_time_ = event->time;
    } else if (release) {
      shell->left_pressed_ = false;
    }
    return FALSE;
  }
  if (event->button != 8 && event->button != 9) return FALSE;
  if (!press && !release) return TRUE;  // double and triple presses add nothing
  if (shell->view_ == nullptr) return TRUE;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "type", "s", press ? "mousedown" : "mouseup");
  g_variant_dict_insert(&arguments, "button", "i", event->button == 8 ? 3 : 4);
  g_variant_dict_insert(&arguments, "x", "d", event->x);
  g_variant_dict_insert(&arguments, "y", "d", event->y);
  g_variant_dict_insert(&arguments, "screenX", "d", event->x_root);
  g_variant_dict_insert(&arguments, "screenY", "d", event->y_root);
  webkit_web_view_call_async_javascript_function(shell->view_, SIDE_BUTTON_BODY, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  return TRUE;
}

void MainWindow::on_active_changed(GObject* window, GParamSpec*, gpointer self) {
  auto* shell = static_cast<MainWindow*>(self);
  const bool active = gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
  if (active == shell->was_active_) return;
  shell->was_active_ = active;
  if (shell->events_.active_changed) shell->events_.active_changed(active);
}

void MainWindow::on_destroyed(GtkWidget*, gpointer self) {
  auto* shell = static_cast<MainWindow*>(self);
  shell->alive_.store(false);
  shell->window_ = nullptr;
  shell->view_ = nullptr;
  shell->edges_.forget();
  shell->left_pressed_ = false;
  const bool was_active = shell->was_active_;
  shell->was_active_ = false;
  if (shell->events_.destroyed) shell->events_.destroyed(was_active);
}

}  // namespace vorla::platform
