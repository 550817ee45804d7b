#pragma once
// The native end of the page's bridge: the user content that gives the page its transport
// (page_bridge.hpp) and the script message handler that answers its calls. A call counts only
// with the secret token of the current page and only from the program's own page.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/shell_host.hpp"

namespace vorla::platform {

class BridgeHandler {
 public:
  struct Hooks {
    // Whether the view now shows one of the program's own pages.
    std::function<bool()> page_is_ours;
    // Starts a window move from the left-button press that led to the call; false when
    // there is none.
    std::function<bool()> start_dragging;
    std::function<void()> toggle_maximize;
    // The program's own commands (empty: every command is unknown).
    std::function<CommandReply(std::string_view name, std::string_view arguments)> command;
  };

  explicit BridgeHandler(Hooks hooks);
  BridgeHandler(const BridgeHandler&) = delete;
  BridgeHandler& operator=(const BridgeHandler&) = delete;

  // The user content for a new page: a fresh token, the transport script on the program's
  // own pages (and on the development server's, when `development_url` is not empty) and the
  // message handler. The caller owns the manager.
  WebKitUserContentManager* new_content(const std::string& development_url);

 private:
  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);

  Hooks hooks_;
  std::string token_;
  bool trace_startup_ = false;
  bool traced_get_state_ = false;
};

}  // namespace vorla::platform
