// The window shell on Linux: GTK 3 with one WebKitGTK web view. The page is served from the
// embedded files on the scheme "vorla", reaches the program through a script message handler
// with replies, and receives pushed events as arguments of a function call in the page.
//
// This file holds the shell host that the application sees; each concern lives in a room of
// its own: the window and its resize edges (main_window, resize_edges), the page's web side
// (web_page: page_scheme, bridge_handler, navigation_policy, downloads), the tray (tray_sni,
// tray_menu, tray_popup, app_icons) and the event loop (run_loop).

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/activation.hpp"
#include "platform/linux/app_icons.hpp"
#include "platform/linux/display_open.hpp"
#include "platform/linux/main_window.hpp"
#include "platform/linux/page_bridge.hpp"
#include "platform/linux/run_loop.hpp"
#include "platform/linux/tray_popup.hpp"
#include "platform/linux/tray_sni.hpp"
#include "platform/linux/web_page.hpp"
#include "platform/platform.hpp"
#include "platform/shell_host.hpp"

namespace vorla::platform {

namespace {

class GtkShellHost final : public ShellHost {
 public:
  GtkShellHost(AppContext context, ShellHandlers handlers)
      : context_(std::move(context)),
        handlers_(std::move(handlers)),
        icons_(load_icon_list(context_.icon_pngs)),
        window_(window_events()),
        page_(context_, page_hooks()) {}

  ~GtkShellHost() override {
    window_.destroy();
    if (release_source_ != 0) g_source_remove(release_source_);
  }

  // ---- the window ----
  bool window_exists() override { return window_.alive(); }
  bool window_visible() override {
    GtkWindow* window = window_.window();
    return window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
  }

  Status create_window(const WindowConfig& config, const std::filesystem::path& profile_dir,
                       WindowStart start) override {
    if (window_.window() != nullptr) return error("The window already exists.");
    if (Status ready = page_.ensure_context(profile_dir); !ready) return ready;
    window_.build(config, icons_, page_.new_view(config));
    webkit_web_view_load_uri(window_.view(), page_.page_url().c_str());
    GtkWindow* window = window_.window();
    if (start == WindowStart::Iconified) {
      // Mapped straight to the taskbar: iconified before it is shown, and without the focus.
      gtk_window_set_focus_on_map(window, FALSE);
      gtk_window_iconify(window);
      gtk_widget_show_all(GTK_WIDGET(window));
      return {};
    }
    // A window made for a second start maps with that start's user time.
    const std::string activation = take_show_activation();
    gtk_widget_realize(GTK_WIDGET(window));
    window_.take_user_time(activation);
    gtk_widget_show_all(GTK_WIDGET(window));
    window_.present(activation);
    return {};
  }

  Status unminimize_window() override {
    return with_window([](GtkWindow* window) { gtk_window_deiconify(window); });
  }
  Status show_window() override {
    return with_window([this](GtkWindow* window) {
      // Mapped again for a second start: with that start's time, not the program's last.
      window_.take_user_time(kept_show_activation());
      gtk_widget_show(GTK_WIDGET(window));
    });
  }
  Status focus_window() override {
    return with_window([this](GtkWindow*) { window_.present(take_show_activation()); });
  }
  Status minimize_window() override {
    return with_window([](GtkWindow* window) { gtk_window_iconify(window); });
  }
  Status hide_window() override {
    return with_window([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
  }
  Status destroy_window() override {
    return with_window([](GtkWindow* window) { gtk_widget_destroy(GTK_WIDGET(window)); });
  }
  Result<bool> window_maximized() override {
    if (Status there = need_window(); !there) return error(there.error());
    return gtk_window_is_maximized(window_.window()) != FALSE;
  }
  Status maximize_window() override {
    return with_window([](GtkWindow* window) { gtk_window_maximize(window); });
  }
  Status unmaximize_window() override {
    return with_window([](GtkWindow* window) { gtk_window_unmaximize(window); });
  }

  // ---- the tray ----
  Status create_tray(const TraySpec& spec) override {
    popup_ = std::make_unique<TrayMenuPopup>(spec.items, [this](std::string_view id) {
      if (handlers_.tray_menu) handlers_.tray_menu(id);
    });
    StatusNotifierTray::Callbacks callbacks;
    callbacks.menu = [this](std::string_view id) {
      if (handlers_.tray_menu) handlers_.tray_menu(id);
    };
    callbacks.icon = [this](const TrayIconEvent& event) {
      if (handlers_.tray_icon) handlers_.tray_icon(event);
    };
    callbacks.context_menu = [this](int, int) { popup_->popup(); };
    callbacks.shown = [this] {
      if (handlers_.tray_icon_shown) handlers_.tray_icon_shown();
    };
    callbacks.lost = [this] {
      if (handlers_.tray_icon_lost) handlers_.tray_icon_lost();
    };
    std::string reason;
    if (!tray_.start(spec, context_.product_name, tray_pixmaps(icons_), std::move(callbacks),
                     reason)) {
      std::fprintf(stderr,
                   "vorla-macro: no session bus (%s); the program runs without its "
                   "notification-area icon.\n",
                   reason.c_str());
    }
    return {};
  }

  bool tray_icon_shown() override { return tray_.shown(); }
  bool tray_icon_pending() override { return tray_.pending(); }

  // ---- any thread ----
  void emit(std::string_view label, std::string_view event, std::string payload) override {
    if (label != main_label() || !window_.alive()) return;
    loop_.post([this, event = std::string(event), payload = std::move(payload)] {
      WebKitWebView* view = window_.view();
      if (view == nullptr) return;
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert(&arguments, "event", "s", event.c_str());
      g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
      webkit_web_view_call_async_javascript_function(view, DELIVER_EVENT_BODY, -1,
                                                     g_variant_dict_end(&arguments), nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
    });
  }

  bool run_on_main(std::function<void()> task) override { return loop_.post(std::move(task)); }

  void request_exit(int code) override {
    const bool posted = loop_.post([this, code] {
      if (!handlers_.exit_requested || handlers_.exit_requested(code)) end_loop(code);
    });
    if (!posted) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
  }

  Result<int> run(std::function<Status()> setup) override {
    std::optional<std::string> setup_failure;
    loop_.post([&] {
      Status done = setup();
      if (!done) {
        setup_failure = done.error();
        end_loop(1);
      }
    });
    const int code = loop_.run([this] {
      if (handlers_.end_requested) {
        handlers_.end_requested();
      } else {
        end_loop(0);
      }
    });
    if (setup_failure) return error(*setup_failure);
    page_.close_dialogs();
    close_window_for_exit();
    return code;
  }

 private:
  MainWindow::Events window_events() {
    MainWindow::Events events;
    events.active_changed = [this](bool active) {
      set_own_window_focused(active);
      if (handlers_.focus_changed) handlers_.focus_changed(active);
    };
    events.destroyed = [this](bool was_active) { on_window_destroyed(was_active); };
    return events;
  }

  WebPage::Hooks page_hooks() {
    WebPage::Hooks hooks;
    hooks.bridge.page_is_ours = [this] { return page_.shows_own_page(window_.view()); };
    hooks.bridge.start_dragging = [this] { return window_.start_move_drag(); };
    hooks.bridge.toggle_maximize = [this] { window_.toggle_maximize(); };
    if (handlers_.command) hooks.bridge.command = handlers_.command;
    hooks.dialog_parent = [this] { return window_.window(); };
    hooks.current_view = [this] { return window_.view(); };
    return hooks;
  }

  std::string main_label() const {
    return context_.windows.empty() ? std::string("main") : context_.windows.front().label;
  }

  Status need_window() {
    if (window_.window() == nullptr) return error("The window does not exist.");
    return {};
  }

  template <typename Operation>
  Status with_window(Operation operation) {
    if (Status there = need_window(); !there) return there;
    operation(window_.window());
    return {};
  }

  void on_window_destroyed(bool was_active) {
    // The web context goes once the view has gone too, unless a new window took it first.
    if (release_source_ == 0) {
      release_source_ = g_idle_add(
          +[](gpointer self) -> gboolean {
            auto* host = static_cast<GtkShellHost*>(self);
            host->release_source_ = 0;
            if (host->window_.window() == nullptr) {
              host->page_.release_context();
              malloc_trim(0);
            }
            return G_SOURCE_REMOVE;
          },
          this);
    }
    if (was_active) {
      set_own_window_focused(false);
      if (handlers_.focus_changed && !closing_for_exit_) handlers_.focus_changed(false);
    }
    if (closing_for_exit_) return;
    // The last window is gone: the program decides whether the loop ends.
    if (!handlers_.exit_requested || handlers_.exit_requested(std::nullopt)) end_loop(0);
  }

  // Ends the loop with `code`. A dialog of GTK's own that runs a loop of its own inside ours
  // (the file chooser's messages do) is answered first, or the end would wait for the user.
  // The program's own dialogs run on its loop and are closed once the loop has ended.
  void end_loop(int code) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) g_object_ref(item->data);
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* window = GTK_WIDGET(item->data);
      if (GTK_IS_DIALOG(window) && !page_.owns_dialog(window)) {
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
      }
    }
    g_list_free_full(windows, g_object_unref);
    loop_.quit(code);
  }

  // Lets the web processes write the page's storage before the process ends.
  void close_window_for_exit() {
    if (window_.window() == nullptr) return;
    closing_for_exit_ = true;
    window_.destroy();
    for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  AppContext context_;
  ShellHandlers handlers_;
  GList* icons_ = nullptr;
  RunLoop loop_;
  MainWindow window_;
  WebPage page_;
  StatusNotifierTray tray_;
  std::unique_ptr<TrayMenuPopup> popup_;
  bool closing_for_exit_ = false;
  guint release_source_ = 0;
};

}  // namespace

Result<std::unique_ptr<ShellHost>> create_shell_host(AppContext context, ShellHandlers handlers) {
  // Open already when the program opened it without GL at its start.
  if (!open_display()) {
    return error("the display could not be opened (is DISPLAY set to a running X server?)");
  }
  return std::unique_ptr<ShellHost>(
      std::make_unique<GtkShellHost>(std::move(context), std::move(handlers)));
}

}  // namespace vorla::platform
