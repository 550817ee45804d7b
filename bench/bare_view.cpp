// The floor of the window's costs: a GTK 3 window with one WebKitGTK web view that shows the
// same built page, served from the same embedded files by the program's own scheme server,
// with the window's size and background colour (#101827) and otherwise WebKitGTK's default
// settings: the default web context, no settings of its own, no bridge (the page runs in its
// preview mode).
//
//   bare_view        (needs DISPLAY)
//
// Writes "bare-view: page ready" on standard error once the page has finished loading and a
// frame has been drawn after that. Ends on SIGTERM like any GTK program.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "app/page_assets.hpp"
#include "platform/linux/page_scheme.hpp"

namespace {

constexpr const char* URL = "vorla://localhost/index.html";
constexpr const char* BACKGROUND = "#101827";
constexpr int WIDTH = 1240;
constexpr int HEIGHT = 850;

void on_after_paint(GdkFrameClock* clock, gpointer) {
  std::fprintf(stderr, "bare-view: page ready\n");
  std::fflush(stderr);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint),
                                       nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
  if (clock == nullptr) return;
  g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);

  // Secure and CORS-enabled, as the page's module script needs, as in the program.
  vorla::platform::PageSchemeServer scheme(vorla::embedded_page_assets());
  scheme.attach(webkit_web_context_get_default());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare view");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), WIDTH, HEIGHT);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rules = std::string("window { background-color: ") + BACKGROUND + "; }";
  gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  GdkRGBA background;
  gdk_rgba_parse(&background, BACKGROUND);
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, URL);
  gtk_main();
  return 0;
}
