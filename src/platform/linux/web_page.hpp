#pragma once
// The page's web side: a web context (its profile folder, the page's scheme, the downloads,
// automation when the tests ask for it) and the views of the page made in it, each with its
// bridge and its navigation policy. The context and its website data manager own every web
// process, the network process among them: they are made for the window and let go after it,
// so that no web process outlives the window; the profile folder keeps the page's storage
// from one to the next.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/linux/bridge_handler.hpp"
#include "platform/linux/downloads.hpp"
#include "platform/linux/navigation_policy.hpp"
#include "platform/linux/page_scheme.hpp"
#include "platform/shell_host.hpp"

namespace vorla::platform {

class WebPage {
 public:
  struct Hooks {
    BridgeHandler::Hooks bridge;
    // The window that the save dialogs belong to (null when there is none).
    std::function<GtkWindow*()> dialog_parent;
    // The view that an automation session drives (null when there is none).
    std::function<WebKitWebView*()> current_view;
  };

  WebPage(const AppContext& context, Hooks hooks);
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // Makes the web context, with its profile in `profile_dir` (created first), unless it is
  // there already.
  Status ensure_context(const std::filesystem::path& profile_dir);
  // Lets go of the web context and its data manager. Call it with no view of the page left:
  // the context ends with the last view's own reference, and every web process with it.
  void release_context();
  // A new view in that context, not yet loaded, with the window's background colour.
  WebKitWebView* new_view(const WindowConfig& config);
  // The address the view loads.
  std::string page_url() const;
  // Whether `view` now shows one of the program's own pages.
  bool shows_own_page(WebKitWebView* view) const;
  // The dialogs of the page's downloads: closes them all (see SaveDownloads), or tells
  // whether `window` is one of them.
  void close_dialogs() { downloads_.close_dialogs(); }
  bool owns_dialog(GtkWidget* window) const { return downloads_.owns(window); }

 private:
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  std::string product_name_;
  std::string development_url_;  // empty unless the page comes from the development server
  bool automation_ = false;
  std::function<WebKitWebView*()> current_view_;
  PageSchemeServer scheme_;
  SaveDownloads downloads_;
  BridgeHandler bridge_;
  NavigationPolicy policy_;
  WebKitWebsiteDataManager* data_manager_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
};

}  // namespace vorla::platform
