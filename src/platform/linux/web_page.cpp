#include "platform/linux/web_page.hpp"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/linux/open_chooser.hpp"
#include "platform/linux/page_bridge.hpp"

namespace vorla::platform {

namespace {

// Automation by WebKitWebDriver: only when this variable is "1" (the end-to-end tests).
constexpr const char* AUTOMATION_VARIABLE = "VORLA_WEBDRIVER_AUTOMATION";
// Development builds only: "1" loads the page from the development server.
constexpr const char* DEVELOPMENT_VARIABLE = "VORLA_DEV_SERVER";

bool variable_is_one(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string development_url_in_use(const AppContext& context) {
  if (context.development_url.empty() || !variable_is_one(DEVELOPMENT_VARIABLE)) return {};
  return context.development_url;
}

}  // namespace

WebPage::WebPage(const AppContext& context, Hooks hooks)
    : product_name_(context.product_name),
      development_url_(development_url_in_use(context)),
      automation_(variable_is_one(AUTOMATION_VARIABLE)),
      current_view_(std::move(hooks.current_view)),
      scheme_(context.page_assets),
      downloads_(std::move(hooks.dialog_parent)),
      bridge_(std::move(hooks.bridge)),
      policy_(development_url_) {}

Status WebPage::ensure_context(const std::filesystem::path& profile_dir) {
  if (web_context_ != nullptr) return {};
  std::error_code ignored;
  std::filesystem::create_directories(profile_dir, ignored);
  const std::string data = (profile_dir / "data").string();
  const std::string cache = (profile_dir / "cache").string();
  data_manager_ = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
  // One local page: no web cache to keep.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  scheme_.attach(web_context_);
  downloads_.attach(web_context_);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return {};
}

void WebPage::release_context() {
  if (web_context_ == nullptr) return;
  // A context that something else still holds for a while must not call back into us.
  g_signal_handlers_disconnect_by_data(web_context_, &downloads_);
  g_signal_handlers_disconnect_by_data(web_context_, this);
  g_clear_object(&web_context_);
  g_clear_object(&data_manager_);
}

WebKitWebView* WebPage::new_view(const WindowConfig& config) {
  WebKitUserContentManager* content = bridge_.new_content(development_url_);

  WebKitSettings* settings = webkit_settings_new();
  // The page uses no effect that needs accelerated compositing: painted in software it shows
  // sooner, with far less memory, and without the GL faults of some drivers.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, !development_url_.empty());
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (std::getenv("VORLA_PAGE_CONSOLE") != nullptr) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation",
                                            automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  GdkRGBA background{config.background_red / 255.0, config.background_green / 255.0,
                     config.background_blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);

  policy_.attach(view);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(run_open_chooser), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                                 gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  return view;
}

std::string WebPage::page_url() const {
  return development_url_.empty() ? std::string(PAGE_URL) : development_url_;
}

bool WebPage::shows_own_page(WebKitWebView* view) const {
  return view != nullptr && policy_.is_own_page(webkit_web_view_get_uri(view));
}

void WebPage::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, page->product_name_.c_str());
  webkit_application_info_set_version(info, 2, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<WebPage*>(self)->current_view_();
                   }),
                   page);
}

}  // namespace vorla::platform
