#include "platform/linux/page_scheme.hpp"

#include <brotli/decode.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/page_bridge.hpp"

namespace vorla::platform {

namespace {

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

}  // namespace

void PageSchemeServer::attach(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, PAGE_SCHEME, serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);
}

void PageSchemeServer::serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* server = static_cast<PageSchemeServer*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const PageAsset* found = nullptr;
  const std::string prefix = std::string(PAGE_ORIGIN) + "/";
  if (uri != nullptr && g_str_has_prefix(uri, prefix.c_str()) && path != nullptr) {
    for (const PageAsset& asset : server->assets_) {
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

}  // namespace vorla::platform
