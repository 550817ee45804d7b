#pragma once
// The page's web side: one web context for the life of the process (its profile folder, the
// page's scheme, the downloads, automation when the tests ask for it) and the views of the
// page made in it, each with its bridge and its navigation policy.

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

  // Makes the web context once, with its profile in `profile_dir` (created first).
  Status ensure_context(const std::filesystem::path& profile_dir);
  // A new view in that context, not yet loaded, with the window's background colour.
  WebKitWebView* new_view(const WindowConfig& config);
  // The address the view loads.
  std::string page_url() const;
  // Whether `view` now shows one of the program's own pages.
  bool shows_own_page(WebKitWebView* view) const;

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
