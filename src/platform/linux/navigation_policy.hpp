#pragma once
// Where the page's web view may go: the program's own pages and nothing else. New windows
// are never opened.

#include <webkit2/webkit2.h>

#include <string>

namespace vorla::platform {

class NavigationPolicy {
 public:
  // `development_url`: the development server's page when the page comes from there (its
  // origin is then allowed too); empty otherwise.
  explicit NavigationPolicy(std::string development_url = {})
      : development_url_(std::move(development_url)) {}

  // Whether a navigation to `uri` may go ahead.
  bool allows(const char* uri) const;
  // Whether `uri` (the view's current address) is one of the program's own pages: the only
  // pages whose calls the bridge answers.
  bool is_own_page(const char* uri) const;

  // Applies the policy to the view's navigations for as long as this object lives.
  void attach(WebKitWebView* view);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  std::string development_url_;
};

}  // namespace vorla::platform
