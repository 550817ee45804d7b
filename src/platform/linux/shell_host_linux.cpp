// The window shell on Linux: GTK 3 with one WebKitGTK web view. The page is served from the
// embedded files on the scheme "vorla", reaches the program through a script message handler
// with replies, and receives pushed events as arguments of a function call in the page.

#include <brotli/decode.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/random.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "platform/linux/page_bridge.hpp"
#include "platform/linux/stop_signals.hpp"
#include "platform/linux/tray_sni.hpp"
#include "platform/platform.hpp"
#include "platform/shell_host.hpp"

namespace vorla::platform {

namespace {

// Automation by WebKitWebDriver: only when this variable is "1" (the end-to-end tests).
constexpr const char* AUTOMATION_VARIABLE = "VORLA_WEBDRIVER_AUTOMATION";
// When set, one line on standard error marks the first answered get_state (the start-up
// benchmark reads it).
constexpr const char* STARTUP_TRACE_VARIABLE = "VORLA_STARTUP_TRACE";
// Development builds only: "1" loads the page from the development server.
constexpr const char* DEVELOPMENT_VARIABLE = "VORLA_DEV_SERVER";
// The width of the resize edges of the undecorated window, logical pixels.
constexpr int RESIZE_EDGE = 6;

std::string random_token() {
  unsigned char bytes[24];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      // Without the system's randomness, GLib's generator still keeps other origins out:
      // they cannot read this page's script.
      for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(g_random_int());
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  static const char* digits = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::string out;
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

std::string json_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct Task {
  std::function<void()> run;
};

GdkWindowEdge edge_of(int index) {
  static const GdkWindowEdge edges[] = {
      GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST,
      GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,  GDK_WINDOW_EDGE_SOUTH_WEST,
      GDK_WINDOW_EDGE_SOUTH,      GDK_WINDOW_EDGE_SOUTH_EAST};
  return edges[index];
}

const char* cursor_of(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    default: return "se-resize";
  }
}

class GtkShellHost final : public ShellHost {
 public:
  GtkShellHost(AppContext context, ShellHandlers handlers)
      : context_(std::move(context)), handlers_(std::move(handlers)) {
    const char* automation = std::getenv(AUTOMATION_VARIABLE);
    automation_ = automation != nullptr && std::strcmp(automation, "1") == 0;
    const char* development = std::getenv(DEVELOPMENT_VARIABLE);
    use_development_url_ = !context_.development_url.empty() && development != nullptr &&
                           std::strcmp(development, "1") == 0;
    trace_startup_ = std::getenv(STARTUP_TRACE_VARIABLE) != nullptr;
    load_icons();
  }

  ~GtkShellHost() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

  // ---- the window ----
  bool window_exists() override { return window_alive_.load(); }

  Status create_window(const WindowConfig& config, const std::filesystem::path& profile_dir,
                       WindowStart start) override {
    if (window_ != nullptr) return error("The window already exists.");
    if (Status ready = ensure_web_context(profile_dir); !ready) return ready;
    build_window(config);
    if (start == WindowStart::Iconified) {
      // Mapped straight to the taskbar: iconified before it is shown, and without the focus.
      gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
      gtk_window_iconify(GTK_WINDOW(window_));
      gtk_widget_show_all(window_);
      return {};
    }
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    return {};
  }

  Status unminimize_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  }
  Status show_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_widget_show(window_);
    return {};
  }
  Status focus_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_window_present(GTK_WINDOW(window_));
    return {};
  }
  Status minimize_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_window_iconify(GTK_WINDOW(window_));
    return {};
  }
  Status hide_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_widget_hide(window_);
    return {};
  }
  Status destroy_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_widget_destroy(window_);
    return {};
  }
  Result<bool> window_maximized() override {
    if (Status there = need_window(); !there) return error(there.error());
    return gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
  }
  Status maximize_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_window_maximize(GTK_WINDOW(window_));
    return {};
  }
  Status unmaximize_window() override {
    if (Status there = need_window(); !there) return there;
    gtk_window_unmaximize(GTK_WINDOW(window_));
    return {};
  }

  // ---- the tray ----
  Status create_tray(const TraySpec& spec) override {
    tray_menu_items_ = spec.items;
    StatusNotifierTray::Callbacks callbacks;
    callbacks.menu = [this](std::string_view id) {
      if (handlers_.tray_menu) handlers_.tray_menu(id);
    };
    callbacks.icon = [this](const TrayIconEvent& event) {
      if (handlers_.tray_icon) handlers_.tray_icon(event);
    };
    callbacks.context_menu = [this](int, int) { popup_tray_menu(); };
    std::string reason;
    if (!tray_.start(spec, context_.product_name, tray_pixmaps(), std::move(callbacks), reason)) {
      std::fprintf(stderr,
                   "vorla-macro: no session bus (%s); the program runs without its "
                   "notification-area icon.\n",
                   reason.c_str());
    }
    return {};
  }

  bool tray_icon_shown() override { return tray_.shown(); }

  // ---- any thread ----
  void emit(std::string_view label, std::string_view event, std::string payload) override {
    if (label != main_label() || !window_alive_.load()) return;
    post([this, event = std::string(event), payload = std::move(payload)] {
      if (view_ == nullptr) return;
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert(&arguments, "event", "s", event.c_str());
      g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
      webkit_web_view_call_async_javascript_function(view_, DELIVER_EVENT_BODY, -1,
                                                     g_variant_dict_end(&arguments), nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
    });
  }

  bool run_on_main(std::function<void()> task) override { return post(std::move(task)); }

  void request_exit(int code) override {
    const bool posted = post([this, code] {
      if (!handlers_.exit_requested || handlers_.exit_requested(code)) end_loop(code);
    });
    if (!posted) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
  }

  Result<int> run(std::function<Status()> setup) override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    // SIGINT, SIGTERM, SIGHUP and SIGQUIT all end the program the ordinary way, which
    // releases everything the macros hold.
    if (catch_stop_signals()) {
      g_unix_fd_add(
          stop_signal_fd(), G_IO_IN,
          +[](gint fd, GIOCondition, gpointer self) -> gboolean {
            char drained[64];
            while (::read(fd, drained, sizeof drained) > 0) {
            }
            auto* host = static_cast<GtkShellHost*>(self);
            if (host->handlers_.end_requested) {
              host->handlers_.end_requested();
            } else {
              host->end_loop(0);
            }
            return G_SOURCE_CONTINUE;
          },
          this);
    }
    std::optional<std::string> setup_failure;
    post([&] {
      Status done = setup();
      if (!done) {
        setup_failure = done.error();
        end_loop(1);
      }
    });
    g_main_loop_run(loop_);
    {
      std::lock_guard lock(tasks_mutex_);
      loop_ended_ = true;
      tasks_.clear();
    }
    if (setup_failure) return error(*setup_failure);
    close_window_for_exit();
    return exit_code_;
  }

 private:
  std::string main_label() const {
    return context_.windows.empty() ? std::string("main") : context_.windows.front().label;
  }

  Status need_window() {
    if (window_ == nullptr) return error("The window does not exist.");
    return {};
  }

  // Queues a task for the main thread, in order with every other queued task.
  bool post(std::function<void()> task) {
    std::lock_guard lock(tasks_mutex_);
    if (loop_ended_) return false;
    tasks_.push_back(std::move(task));
    if (!drain_scheduled_) {
      drain_scheduled_ = true;
      g_idle_add_full(G_PRIORITY_DEFAULT, drain, this, nullptr);
    }
    return true;
  }

  static gboolean drain(gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(host->tasks_mutex_);
        if (host->tasks_.empty() || host->loop_ended_) {
          host->drain_scheduled_ = false;
          return G_SOURCE_REMOVE;
        }
        task = std::move(host->tasks_.front());
        host->tasks_.pop_front();
      }
      task();
    }
  }

  void end_loop(int code) {
    exit_code_ = code;
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

  // Lets the web processes write the page's storage before the process ends.
  void close_window_for_exit() {
    if (window_ == nullptr) return;
    closing_for_exit_ = true;
    gtk_widget_destroy(window_);
    for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  // ---- icons ----
  void load_icons() {
    for (std::span<const std::uint8_t> png : context_.icon_pngs) {
      GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
      g_object_unref(stream);
      if (pixbuf != nullptr) icons_ = g_list_append(icons_, pixbuf);
    }
  }

  std::vector<TrayPixmap> tray_pixmaps() const {
    std::vector<TrayPixmap> pixmaps;
    for (GList* item = icons_; item != nullptr; item = item->next) {
      GdkPixbuf* source = GDK_PIXBUF(item->data);
      const int size = gdk_pixbuf_get_width(source);
      if (size > 64) continue;  // tray hosts scale; small images keep the bus traffic low
      GdkPixbuf* rgba = gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
      TrayPixmap pixmap;
      pixmap.width = gdk_pixbuf_get_width(rgba);
      pixmap.height = gdk_pixbuf_get_height(rgba);
      const int stride = gdk_pixbuf_get_rowstride(rgba);
      const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
      for (int y = 0; y < pixmap.height; ++y) {
        for (int x = 0; x < pixmap.width; ++x) {
          const guchar* p = pixels + y * stride + x * 4;
          pixmap.argb.insert(pixmap.argb.end(), {p[3], p[0], p[1], p[2]});
        }
      }
      g_object_unref(rgba);
      pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
  }

  void popup_tray_menu() {
    GtkWidget* menu = gtk_menu_new();
    for (const TrayMenuItem& entry : tray_menu_items_) {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      g_object_set_data_full(G_OBJECT(item), "vorla-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                         auto* host = static_cast<GtkShellHost*>(self);
                         const char* id = static_cast<const char*>(
                             g_object_get_data(G_OBJECT(item), "vorla-id"));
                         if (host->handlers_.tray_menu && id != nullptr) host->handlers_.tray_menu(id);
                       }),
                       this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                       g_idle_add(+[](gpointer widget) -> gboolean {
                         gtk_widget_destroy(GTK_WIDGET(widget));
                         return G_SOURCE_REMOVE;
                       }, shell);
                     }),
                     nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }

  // ---- the web context: one for the life of the process ----
  Status ensure_web_context(const std::filesystem::path& profile_dir) {
    if (web_context_ != nullptr) return {};
    std::error_code ignored;
    std::filesystem::create_directories(profile_dir, ignored);
    const std::string data = (profile_dir / "data").string();
    const std::string cache = (profile_dir / "cache").string();
    data_manager_ = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                    "base-cache-directory", cache.c_str(),
                                                    nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
    webkit_web_context_register_uri_scheme(web_context_, PAGE_SCHEME, serve_page_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);
    g_signal_connect(web_context_, "download-started", G_CALLBACK(on_download_started), this);
    if (automation_) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return {};
  }

  // A download of the page (the settings export) goes where the user says, never silently
  // over a file of the same name.
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    // The page learns nothing of a download's end: a failed save is told here, by the shell.
    g_signal_connect(download, "failed",
                     G_CALLBACK(+[](WebKitDownload*, GError* failure, gpointer self) {
                       if (g_error_matches(failure, WEBKIT_DOWNLOAD_ERROR,
                                           WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                         return;
                       }
                       static_cast<GtkShellHost*>(self)->tell_failed_save(failure->message);
                     }),
                     self);
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* download, gchar* suggested,
                                    gpointer self) -> gboolean {
                       auto* host = static_cast<GtkShellHost*>(self);
                       GtkWidget* dialog = gtk_file_chooser_dialog_new(
                           "Save", host->window_ != nullptr ? GTK_WINDOW(host->window_) : nullptr,
                           GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
                           GTK_RESPONSE_ACCEPT, nullptr);
                       GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                       gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                       if (suggested != nullptr) gtk_file_chooser_set_current_name(chooser, suggested);
                       if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
                         char* uri = gtk_file_chooser_get_uri(chooser);
                         webkit_download_set_allow_overwrite(download, TRUE);  // confirmed above
                         webkit_download_set_destination(download, uri);
                         g_free(uri);
                       } else {
                         webkit_download_cancel(download);
                       }
                       gtk_widget_destroy(dialog);
                       return TRUE;
                     }),
                     self);
  }

  void tell_failed_save(const char* reason) {
    GtkWidget* dialog = gtk_message_dialog_new(
        window_ != nullptr ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
        GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "The file could not be saved.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason);
    gtk_window_set_title(GTK_WINDOW(dialog), "Save failed");
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, host->context_.product_name.c_str());
    webkit_application_info_set_version(info, 2, 0, 1);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       auto* host = static_cast<GtkShellHost*>(self);
                       return host->view_;
                     }),
                     host);
  }

  static void serve_page_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const PageAsset* found = nullptr;
    const std::string prefix = std::string(PAGE_ORIGIN) + "/";
    if (uri != nullptr && g_str_has_prefix(uri, prefix.c_str()) && path != nullptr) {
      for (const PageAsset& asset : host->context_.page_assets) {
        if (asset.path == path) found = &asset;
      }
    }
    std::optional<std::string> body;
    if (found != nullptr) body = brotli_decompress(found->brotli);
    const bool ok = body.has_value();
    if (!ok) body = "Not found";
    GBytes* bytes = g_bytes_new(body->data(), body->size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (ok) {
      // WebKit takes the bare MIME type here; the text files are UTF-8 in any case.
      const std::string mime(found->mime_type.substr(0, found->mime_type.find(';')));
      webkit_uri_scheme_response_set_content_type(response, mime.c_str());
      // With headers of our own the response takes its type from them.
      soup_message_headers_append(headers, "Content-Type", std::string(found->mime_type).c_str());
      if (g_str_has_prefix(mime.c_str(), "text/html")) {
        soup_message_headers_append(headers, "Content-Security-Policy", CONTENT_SECURITY_POLICY);
      }
    } else {
      webkit_uri_scheme_response_set_status(response, 404, "Not Found");
      webkit_uri_scheme_response_set_content_type(response, "text/plain");
      soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
    }
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // ---- the window and its web view ----
  std::string page_url() const {
    return use_development_url_ ? context_.development_url : std::string(PAGE_URL);
  }

  bool allowed_address(const char* uri) const {
    if (uri == nullptr) return false;
    const std::string origin_prefix = std::string(PAGE_ORIGIN) + "/";
    if (g_str_has_prefix(uri, origin_prefix.c_str())) return true;
    // The page's own object URLs (its settings export is a download of one).
    const std::string own_blobs = "blob:" + origin_prefix;
    if (g_str_has_prefix(uri, own_blobs.c_str())) return true;
    if (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0) return true;
    if (use_development_url_) {
      GUri* page = g_uri_parse(context_.development_url.c_str(), G_URI_FLAGS_NONE, nullptr);
      GUri* wanted = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
      bool same = page != nullptr && wanted != nullptr &&
                  g_strcmp0(g_uri_get_scheme(page), g_uri_get_scheme(wanted)) == 0 &&
                  g_strcmp0(g_uri_get_host(page), g_uri_get_host(wanted)) == 0 &&
                  g_uri_get_port(page) == g_uri_get_port(wanted);
      if (page != nullptr) g_uri_unref(page);
      if (wanted != nullptr) g_uri_unref(wanted);
      return same;
    }
    return false;
  }

  // The sender of a call is the main window's page at its own address.
  bool page_is_ours() const {
    return view_ != nullptr && allowed_address(webkit_web_view_get_uri(view_)) &&
           !g_str_has_prefix(webkit_web_view_get_uri(view_), "about:");
  }

  void build_window(const WindowConfig& config) {
    token_ = random_token();
    window_label_ = config.label;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, config.width, config.height);
    gtk_window_set_resizable(window, TRUE);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (icons_ != nullptr) gtk_window_set_icon_list(window, icons_);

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

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = bridge_script(token_);
    const std::string own_pages = std::string(PAGE_ORIGIN) + "/*";
    std::string development_pages;
    std::vector<const char*> allow{own_pages.c_str()};
    if (use_development_url_) {
      development_pages = context_.development_url;
      if (!development_pages.empty() && development_pages.back() != '/') development_pages += '/';
      development_pages += '*';
      allow.push_back(development_pages.c_str());
    }
    allow.push_back(nullptr);
    WebKitUserScript* user_script = webkit_user_script_new(
        script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                            nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + BRIDGE_HANDLER;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_call), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, use_development_url_);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (std::getenv("VORLA_PAGE_CONSOLE") != nullptr) {
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                         "user-content-manager", content, "settings", settings,
                                         "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                         nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    GdkRGBA background{config.background_red / 255.0, config.background_green / 255.0,
                       config.background_blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &background);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                                    gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    g_signal_connect(view_, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* host = static_cast<GtkShellHost*>(self);
                       if (host->window_ != nullptr) gtk_widget_destroy(host->window_);
                     }),
                     this);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    add_resize_edges(GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(window_), overlay);

    g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
    g_signal_connect(window_, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
                       auto* host = static_cast<GtkShellHost*>(self);
                       host->update_edges(
                           (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED |
                                                       GDK_WINDOW_STATE_FULLSCREEN)) == 0);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroyed), this);
    window_alive_.store(true);
    webkit_web_view_load_uri(view_, page_url().c_str());
  }

  // Thin input areas along the edges and corners, over the web view, that start a resize.
  void add_resize_edges(GtkOverlay* overlay) {
    edges_.clear();
    for (int i = 0; i < 8; ++i) {
      GtkWidget* box = gtk_event_box_new();
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
      gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
      const GdkWindowEdge edge = edge_of(i);
      const bool left = edge == GDK_WINDOW_EDGE_NORTH_WEST || edge == GDK_WINDOW_EDGE_WEST ||
                        edge == GDK_WINDOW_EDGE_SOUTH_WEST;
      const bool right = edge == GDK_WINDOW_EDGE_NORTH_EAST || edge == GDK_WINDOW_EDGE_EAST ||
                         edge == GDK_WINDOW_EDGE_SOUTH_EAST;
      const bool top = edge == GDK_WINDOW_EDGE_NORTH_WEST || edge == GDK_WINDOW_EDGE_NORTH ||
                       edge == GDK_WINDOW_EDGE_NORTH_EAST;
      const bool bottom = edge == GDK_WINDOW_EDGE_SOUTH_WEST || edge == GDK_WINDOW_EDGE_SOUTH ||
                          edge == GDK_WINDOW_EDGE_SOUTH_EAST;
      const int corner = RESIZE_EDGE * 2;
      gtk_widget_set_halign(box, left ? GTK_ALIGN_START : right ? GTK_ALIGN_END : GTK_ALIGN_FILL);
      gtk_widget_set_valign(box, top ? GTK_ALIGN_START : bottom ? GTK_ALIGN_END : GTK_ALIGN_FILL);
      gtk_widget_set_size_request(box, (left || right) ? (top || bottom ? corner : RESIZE_EDGE) : -1,
                                  (top || bottom) ? (left || right ? corner : RESIZE_EDGE) : -1);
      gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
      g_object_set_data(G_OBJECT(box), "vorla-edge", GINT_TO_POINTER(static_cast<int>(edge)));
      g_signal_connect(box, "button-press-event",
                       G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer self) -> gboolean {
                         auto* host = static_cast<GtkShellHost*>(self);
                         if (event->button != 1 || host->window_ == nullptr) return FALSE;
                         const auto edge = static_cast<GdkWindowEdge>(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "vorla-edge")));
                         gtk_window_begin_resize_drag(GTK_WINDOW(host->window_), edge, 1,
                                                      static_cast<int>(event->x_root),
                                                      static_cast<int>(event->y_root), event->time);
                         return TRUE;
                       }),
                       this);
      g_signal_connect(box, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         const auto edge = static_cast<GdkWindowEdge>(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "vorla-edge")));
                         GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget),
                                                                      cursor_of(edge));
                         GdkWindow* input = nullptr;
                         // The event box's own input window is the child of the widget's
                         // window that carries the widget as its user data.
                         for (GList* child = gdk_window_peek_children(gtk_widget_get_window(widget));
                              child != nullptr; child = child->next) {
                           gpointer owner = nullptr;
                           gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
                           if (owner == widget) input = GDK_WINDOW(child->data);
                         }
                         if (input != nullptr && cursor != nullptr) gdk_window_set_cursor(input, cursor);
                         if (cursor != nullptr) g_object_unref(cursor);
                       }),
                       nullptr);
      gtk_overlay_add_overlay(overlay, box);
      edges_.push_back(box);
    }
  }

  void update_edges(bool enabled) {
    for (GtkWidget* box : edges_) gtk_widget_set_visible(box, enabled);
  }

  static void on_window_destroyed(GtkWidget*, gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    host->window_alive_.store(false);
    host->window_ = nullptr;
    host->view_ = nullptr;
    host->edges_.clear();
    host->left_pressed_ = false;
    if (host->was_active_) {
      host->was_active_ = false;
      set_own_window_focused(false);
      if (host->handlers_.focus_changed && !host->closing_for_exit_) host->handlers_.focus_changed(false);
    }
    if (host->closing_for_exit_) return;
    // The last window is gone: the program decides whether the loop ends.
    if (!host->handlers_.exit_requested || host->handlers_.exit_requested(std::nullopt)) {
      host->end_loop(0);
    }
  }

  static void on_active_changed(GObject* window, GParamSpec*, gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    const bool active = gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
    if (active == host->was_active_) return;
    host->was_active_ = active;
    set_own_window_focused(active);
    if (host->handlers_.focus_changed) host->handlers_.focus_changed(active);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (!host->allowed_address(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  // Side buttons become DOM events; the left button's press is kept for a window drag.
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    const bool press = event->type == GDK_BUTTON_PRESS;
    const bool release = event->type == GDK_BUTTON_RELEASE;
    if (event->button == 1) {
      if (press) {
        host->left_pressed_ = true;
        host->press_x_ = event->x_root;
        host->press_y_ = event->y_root;
        host->press_time_ = event->time;
      } else if (release) {
        host->left_pressed_ = false;
      }
      return FALSE;
    }
    if (event->button != 8 && event->button != 9) return FALSE;
    if (!press && !release) return TRUE;  // double and triple presses add nothing
    if (host->view_ == nullptr) return TRUE;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "type", "s", press ? "mousedown" : "mouseup");
    g_variant_dict_insert(&arguments, "button", "i", event->button == 8 ? 3 : 4);
    g_variant_dict_insert(&arguments, "x", "d", event->x);
    g_variant_dict_insert(&arguments, "y", "d", event->y);
    g_variant_dict_insert(&arguments, "screenX", "d", event->x_root);
    g_variant_dict_insert(&arguments, "screenY", "d", event->y_root);
    webkit_web_view_call_async_javascript_function(host->view_, SIDE_BUTTON_BODY, -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
    return TRUE;
  }

  static std::string property_text(JSCValue* message, const char* name) {
    JSCValue* value = jsc_value_object_get_property(message, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value)) {
      char* raw = jsc_value_to_string(value);
      text = raw != nullptr ? raw : "";
      g_free(raw);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
  }

  static void answer(WebKitScriptMessageReply* reply, JSCValue* message, bool ok,
                     const std::string& payload) {
    const std::string text = ok ? "{\"ok\":true,\"value\":" + payload + "}"
                                : "{\"ok\":false,\"error\":" + json_text(payload) + "}";
    // As JSON text, parsed by the page's side: the keys keep their order.
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self) {
    auto* host = static_cast<GtkShellHost*>(self);
    if (!jsc_value_is_object(message) || property_text(message, "token") != host->token_ ||
        host->token_.empty() || !host->page_is_ours()) {
      answer(reply, message, false, "The call was refused: it did not come from the program's page.");
      return TRUE;
    }
    const std::string command = property_text(message, "cmd");
    const std::string arguments = property_text(message, "args");
    if (command == START_DRAGGING_COMMAND) {
      if (!host->left_pressed_ || host->window_ == nullptr) {
        answer(reply, message, false, "No left-button press to drag the window with.");
        return TRUE;
      }
      host->left_pressed_ = false;
      gtk_window_begin_move_drag(GTK_WINDOW(host->window_), 1, static_cast<int>(host->press_x_),
                                 static_cast<int>(host->press_y_), host->press_time_);
      answer(reply, message, true, "null");
      return TRUE;
    }
    if (command == TOGGLE_MAXIMIZE_COMMAND) {
      if (host->window_ != nullptr) {
        if (gtk_window_is_maximized(GTK_WINDOW(host->window_))) {
          gtk_window_unmaximize(GTK_WINDOW(host->window_));
        } else {
          gtk_window_maximize(GTK_WINDOW(host->window_));
        }
      }
      answer(reply, message, true, "null");
      return TRUE;
    }
    if (!host->handlers_.command) {
      answer(reply, message, false, "Command \"" + command + "\" not found.");
      return TRUE;
    }
    // The reply object outlives a window destroyed by the command itself.
    g_object_ref(message);
    webkit_script_message_reply_ref(reply);
    const CommandReply result = host->handlers_.command(command, arguments);
    answer(reply, message, result.ok, result.payload);
    if (host->trace_startup_ && !host->traced_get_state_ && command == "get_state") {
      host->traced_get_state_ = true;
      std::fprintf(stderr, "vorla-startup: get_state answered\n");
      std::fflush(stderr);
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(message);
    return TRUE;
  }

  AppContext context_;
  ShellHandlers handlers_;
  bool automation_ = false;
  bool trace_startup_ = false;
  bool traced_get_state_ = false;
  bool use_development_url_ = false;
  GList* icons_ = nullptr;

  WebKitWebsiteDataManager* data_manager_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<GtkWidget*> edges_;
  std::string window_label_;
  std::string token_;
  std::atomic<bool> window_alive_{false};
  bool was_active_ = false;
  bool closing_for_exit_ = false;
  bool left_pressed_ = false;
  double press_x_ = 0;
  double press_y_ = 0;
  guint32 press_time_ = 0;

  StatusNotifierTray tray_;
  std::vector<TrayMenuItem> tray_menu_items_;

  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  bool drain_scheduled_ = false;
  bool loop_ended_ = false;
};

}  // namespace

Result<std::unique_ptr<ShellHost>> create_shell_host(AppContext context, ShellHandlers handlers) {
  // The input side of the program speaks X11, so the window does too (XWayland on Wayland).
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    return error("the display could not be opened (is DISPLAY set to a running X server?)");
  }
  return std::unique_ptr<ShellHost>(
      std::make_unique<GtkShellHost>(std::move(context), std::move(handlers)));
}

}  // namespace vorla::platform
