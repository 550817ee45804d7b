// The floor of the window's costs: a GTK 3 window with one WebKitGTK web view that shows the
// same built page, served from the same embedded files on the same scheme, with the window's
// size and background colour (#101827) and otherwise WebKitGTK's default settings: the
// default web context, no settings of its own, no bridge (the page runs in its preview mode).
//
//   bare_view        (needs DISPLAY)
//
// Writes "bare-view: page ready" on standard error once the page has finished loading and a
// frame has been drawn after that. Ends on SIGTERM like any GTK program.

#include <brotli/decode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/page_assets.hpp"

namespace {

constexpr const char* SCHEME = "vorla";
constexpr const char* ORIGIN = "vorla://localhost";
constexpr const char* URL = "vorla://localhost/index.html";
constexpr const char* BACKGROUND = "#101827";
constexpr int WIDTH = 1240;
constexpr int HEIGHT = 850;

std::optional<std::string> decompress(std::span<const std::uint8_t> compressed) {
  std::string out;
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::uint8_t buffer[16384];
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(decoder);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const vorla::platform::PageAsset* found = nullptr;
  const std::string prefix = std::string(ORIGIN) + "/";
  if (uri != nullptr && path != nullptr && g_str_has_prefix(uri, prefix.c_str())) {
    for (const vorla::platform::PageAsset& asset : vorla::embedded_page_assets()) {
      if (asset.path == path) found = &asset;
    }
  }
  std::optional<std::string> body;
  if (found != nullptr) body = decompress(found->brotli);
  if (!body) {
    GError* missing = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, missing);
    g_error_free(missing);
    return;
  }
  const std::string mime(found->mime_type.substr(0, found->mime_type.find(';')));
  GBytes* bytes = g_bytes_new(body->data(), body->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body->size()),
                                   mime.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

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

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, SCHEME, serve, nullptr, nullptr);
  // The page's module script is fetched in CORS mode, as in the program.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SCHEME);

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
