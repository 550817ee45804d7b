#pragma once
// Where the page's web view may go: its main frame shows the program's own pages and nothing
// else (no blank, object-URL or data document strands the window); new windows are never
// opened.

#include <webkit2/webkit2.h>

#include <string>

namespace vorla::platform {

class NavigationPolicy {
 public:
  // `development_url`: the development server's page when the page comes from there (its
  // origin is then allowed too); empty otherwise.
  explicit NavigationPolicy(std::string development_url = {})
      : development_url_(std::move(development_url)) {}

  // Whether `uri` is one of the program's own pages: the only documents the window's main
  // frame may show, and the only pages whose calls the bridge answers.
  bool is_own_page(const char* uri) const;
  // Whether a navigation to `uri` may start: the program's own pages, and the page's own
  // object URLs for its downloads.
  bool allows(const char* uri) const;

  // Applies the policy to the view's navigations for as long as this object lives.
  void attach(WebKitWebView* view);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  std::string development_url_;
};

}  // namespace vorla::platform
