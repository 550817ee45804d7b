#include "platform/linux/navigation_policy.hpp"

#include <cstring>

#include "platform/linux/page_bridge.hpp"

namespace vorla::platform {

bool NavigationPolicy::allows(const char* uri) const {
  if (uri == nullptr) return false;
  const std::string origin_prefix = std::string(PAGE_ORIGIN) + "/";
  if (g_str_has_prefix(uri, origin_prefix.c_str())) return true;
  // The page's own object URLs (its settings export is a download of one).
  const std::string own_blobs = "blob:" + origin_prefix;
  if (g_str_has_prefix(uri, own_blobs.c_str())) return true;
  if (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0) return true;
  if (!development_url_.empty()) {
    GUri* page = g_uri_parse(development_url_.c_str(), G_URI_FLAGS_NONE, nullptr);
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

bool NavigationPolicy::is_own_page(const char* uri) const {
  return allows(uri) && !g_str_has_prefix(uri, "about:");
}

void NavigationPolicy::attach(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

gboolean NavigationPolicy::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer self) {
  auto* policy = static_cast<NavigationPolicy*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!policy->allows(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace vorla::platform
