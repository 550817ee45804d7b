#include "app/social.hpp"

#include <nlohmann/json.hpp>

#include "platform/platform.hpp"

namespace vorla {

const char* const SOCIAL_LINKS =
    R"([
  {"id": "tiktok", "label": "TikTok", "handle": "@vorlamacro", "url": "https://example.com/tiktok/@vorlamacro"},
  {"id": "linktree", "label": "Linktree", "handle": "example.com/links/vorlamacro", "url": "https://example.com/links/vorlamacro"},
  {"id": "website", "label": "Website", "handle": "vorla.example.com", "url": "https://vorla.example.com/"},
  {"id": "discord", "label": "Discord", "handle": "Join the Vorla server", "url": "https://example.com/discord/vorlamacro"},
  {"id": "email", "label": "Support email", "handle": "support@example.com", "url": "mailto:support@example.com"}
]
)";

Result<std::vector<Social>> read_social_links() {
  nlohmann::json table;
  try {
    table = nlohmann::json::parse(SOCIAL_LINKS);
  } catch (const nlohmann::json::exception& failure) {
    return error(failure.what());
  }
  if (!table.is_array()) return error("The built-in links table is not a list.");
  std::vector<Social> links;
  for (const nlohmann::json& entry : table) {
    if (!entry.is_object()) return error("A built-in link is not an object.");
    const auto id = entry.find("id");
    const auto url = entry.find("url");
    if (id == entry.end() || url == entry.end() || !id->is_string() || !url->is_string()) {
      return error("A built-in link lacks its id or address.");
    }
    links.push_back(Social{id->get<std::string>(), url->get<std::string>()});
  }
  return links;
}

std::string link_refused_text(long long code) {
  return VORLA_SYSTEM_NAME " could not open this link (code " + std::to_string(code) +
         "). Check your default browser or mail app.";
}

Status open_social(const std::string& id, platform::LinkOpener& opener) {
  auto links = read_social_links();
  if (!links) return error(links.error());
  for (const Social& link : *links) {
    if (link.id != id) continue;
    if (auto code = opener.open(link.url)) {
      return error(link_refused_text(*code));
    }
    return {};
  }
  return error("Unknown social link.");
}

}  // namespace vorla
