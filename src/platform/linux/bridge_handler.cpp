#include "platform/linux/bridge_handler.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/linux/page_bridge.hpp"

namespace vorla::platform {

namespace {

// When set, one line on standard error marks the first answered get_state (the start-up
// benchmark reads it).
constexpr const char* STARTUP_TRACE_VARIABLE = "VORLA_STARTUP_TRACE";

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

std::string json_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string property_text(JSCValue* message, const char* name) {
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

void answer(WebKitScriptMessageReply* reply, JSCValue* message, bool ok,
            const std::string& payload) {
  const std::string text = ok ? "{\"ok\":true,\"value\":" + payload + "}"
                              : "{\"ok\":false,\"error\":" + json_text(payload) + "}";
  // As JSON text, parsed by the page's side: the keys keep their order.
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

}  // namespace

BridgeHandler::BridgeHandler(Hooks hooks) : hooks_(std::move(hooks)) {
  trace_startup_ = std::getenv(STARTUP_TRACE_VARIABLE) != nullptr;
}

WebKitUserContentManager* BridgeHandler::new_content(const std::string& development_url) {
  token_ = random_token();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = bridge_script(token_);
  const std::string own_pages = std::string(PAGE_ORIGIN) + "/*";
  std::string development_pages;
  std::vector<const char*> allow{own_pages.c_str()};
  if (!development_url.empty()) {
    development_pages = development_url;
    if (development_pages.back() != '/') development_pages += '/';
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
  return content;
}

gboolean BridgeHandler::on_page_call(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<BridgeHandler*>(self);
  if (!jsc_value_is_object(message) || property_text(message, "token") != bridge->token_ ||
      bridge->token_.empty() || !bridge->hooks_.page_is_ours()) {
    answer(reply, message, false, "The call was refused: it did not come from the program's page.");
    return TRUE;
  }
  const std::string command = property_text(message, "cmd");
  const std::string arguments = property_text(message, "args");
  if (command == START_DRAGGING_COMMAND) {
    if (!bridge->hooks_.start_dragging()) {
      answer(reply, message, false, "No left-button press to drag the window with.");
      return TRUE;
    }
    answer(reply, message, true, "null");
    return TRUE;
  }
  if (command == TOGGLE_MAXIMIZE_COMMAND) {
    bridge->hooks_.toggle_maximize();
    answer(reply, message, true, "null");
    return TRUE;
  }
  if (!bridge->hooks_.command) {
    answer(reply, message, false, "Command \"" + command + "\" not found.");
    return TRUE;
  }
  // The reply object outlives a window destroyed by the command itself.
  g_object_ref(message);
  webkit_script_message_reply_ref(reply);
  const CommandReply result = bridge->hooks_.command(command, arguments);
  answer(reply, message, result.ok, result.payload);
  if (bridge->trace_startup_ && !bridge->traced_get_state_ && command == "get_state") {
    bridge->traced_get_state_ = true;
    std::fprintf(stderr, "vorla-startup: get_state answered\n");
    std::fflush(stderr);
  }
  webkit_script_message_reply_unref(reply);
  g_object_unref(message);
  return TRUE;
}

}  // namespace vorla::platform
