#pragma once
// The built-in links of the home page: the page sends an id, only these links are opened.

#include <string>
#include <vector>

#include "config/result.hpp"
#include "platform/links.hpp"

namespace vorla {

// The refusal when the system opened no handler for a link, with the system's code.
std::string link_refused_text(long long code);

// Five entries {"id","label","handle","url"}, one a line.
extern const char* const SOCIAL_LINKS;

struct Social {
  std::string id;
  std::string url;
};

// The table as the command reads it: "id" and "url" of every entry, in table order.
Result<std::vector<Social>> read_social_links();

// Opens the link of the entry named `id` (exact match). Errors: "Unknown social link.", the
// system's refusal with its code.
Status open_social(const std::string& id, platform::LinkOpener& opener);

}  // namespace vorla
