#include "app/social.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace vorla {
namespace {

class RecordingOpener : public platform::LinkOpener {
 public:
  std::optional<std::int64_t> open(const std::string& url) override {
    opened.push_back(url);
    return failure;
  }
  std::vector<std::string> opened;
  std::optional<std::int64_t> failure;
};

TEST(SocialLinks, TableHasTheFiveEntriesInOrder) {
  auto links = read_social_links();
  ASSERT_TRUE(links) << links.error();
  std::vector<std::string> ids;
  for (const Social& link : *links) {
    ids.push_back(link.id);
    const bool web = link.url.rfind("https://", 0) == 0;
    const bool mail = link.url.rfind("mailto:", 0) == 0;
    EXPECT_TRUE(web || mail) << link.url;
    EXPECT_NE(link.url.find("example.com"), std::string::npos) << link.url;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"tiktok", "linktree", "website", "discord", "email"}));
  EXPECT_EQ(links->back().url.rfind("mailto:", 0), 0u);
  const std::string text = SOCIAL_LINKS;
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.substr(text.size() - 4), "}\n]\n");
}

TEST(SocialLinks, OpensOnlyTheEntryNamedByItsId) {
  auto links = read_social_links();
  ASSERT_TRUE(links);
  for (const Social& link : *links) {
    RecordingOpener opener;
    EXPECT_TRUE(open_social(link.id, opener));
    EXPECT_EQ(opener.opened, std::vector<std::string>{link.url});
  }
  for (const char* id : {"TikTok", "", " email", "Email", "Support email"}) {
    RecordingOpener opener;
    Status s = open_social(id, opener);
    EXPECT_EQ(s.error(), "Unknown social link.") << id;
    EXPECT_TRUE(opener.opened.empty()) << id;
  }
}

TEST(SocialLinks, RefusalCarriesTheSystemCode) {
  RecordingOpener opener;
  opener.failure = 31;
  EXPECT_EQ(open_social("email", opener).error(), VORLA_SYSTEM_NAME
            " could not open this link (code 31). Check your default browser or mail app.");
  opener.failure = -2;
  EXPECT_EQ(open_social("website", opener).error(), VORLA_SYSTEM_NAME
            " could not open this link (code -2). Check your default browser or mail app.");
}

}  // namespace
}  // namespace vorla
