#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app/app_info.h"
#include "app/state.h"
#include "base/messages.h"
#include "base/version.h"
#include "db/db.h"
#include "support/core_fixture.h"

namespace orrimel {
namespace {

using test::call_command;

struct InfoTest : ::testing::Test {
  test::TempDir home;
  test::CoreDoubles doubles;
  AppState app{home.path(), doubles.services(), std::nullopt};
  void TearDown() override { set_current_locale("en-GB"); }
};

bool all_of_chars(const std::string& text, const char* allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

// major.minor.patch, each part decimal digits.
bool is_version(const std::string& text) {
  return std::count(text.begin(), text.end(), '.') == 2 && all_of_chars(text, "0123456789.") &&
         text.front() != '.' && text.back() != '.' && text.find("..") == std::string::npos;
}

std::vector<std::string> member_names(const Json& object) {
  std::vector<std::string> names;
  for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
  return names;
}

TEST_F(InfoTest, AppInfoMembersInOrderLockedOrNot) {
  auto locked = call_command(app, "app_info");
  ASSERT_TRUE(locked && locked->has_value());
  const Json& info = **locked;
  EXPECT_EQ(member_names(info),
            (std::vector<std::string>{"version", "build", "commit", "changed", "dev_build", "macos"}));
  EXPECT_EQ(info["version"], APP_VERSION);
  EXPECT_TRUE(all_of_chars(info["build"].get<std::string>(), "0123456789"));
  EXPECT_EQ(info["commit"].get<std::string>().size(), 7u);
  EXPECT_TRUE(all_of_chars(info["commit"].get<std::string>(), "0123456789abcdef"));
  EXPECT_EQ(info["changed"], false);
  EXPECT_EQ(info["dev_build"], false);
  EXPECT_TRUE(is_version(info["macos"].get<std::string>()));
  app.db.db = test::open_memory_db();
  EXPECT_EQ(*call_command(app, "app_info"), *locked);
}

TEST(OsVersionTest, LeadingNumericParts) {
  const std::pair<const char*, const char*> rows[] = {
      {"6.1.0-18-amd64", "6.1.0"}, {"5.15.153.1-microsoft-standard-WSL2", "5.15.153"},
      {"6.8", "6.8.0"},           {"6", "6.0.0"},
      {"6.8+rpt", "6.8.0"},       {"", "0.0.0"},
      {"x.1", "0.0.0"},           {"4.19.0.", "4.19.0"},
  };
  for (const auto& [release, version] : rows) {
    SCOPED_TRACE(release);
    EXPECT_EQ(os_version_from_release(release), version);
  }
}

TEST(PreferredLanguagesTest, FromTheEnvironment) {
  using V = std::vector<std::string>;
  EXPECT_EQ(preferred_languages(std::nullopt, std::nullopt, std::nullopt, "en_GB.UTF-8"), V{"en-GB"});
  EXPECT_EQ(preferred_languages("fr_FR:de:fr_FR", std::nullopt, std::nullopt, "en_GB.UTF-8"),
            (V{"fr-FR", "de", "en-GB"}));
  EXPECT_EQ(preferred_languages(std::nullopt, "pt_BR.utf8@x", "de_DE", "en_US"), V{"pt-BR"});
  EXPECT_EQ(preferred_languages("", "", "it_IT", "en_US"), V{"it-IT"});
  EXPECT_EQ(preferred_languages(std::nullopt, std::nullopt, std::nullopt, "C.UTF-8"), V{});
  EXPECT_EQ(preferred_languages(std::nullopt, std::nullopt, std::nullopt, std::nullopt), V{});
}

TEST(Uses24HourTest, FromTheLocalesHourPattern) {
  EXPECT_FALSE(uses_24_hour_clock("en_US"));
  EXPECT_TRUE(uses_24_hour_clock("en_GB"));
  EXPECT_TRUE(uses_24_hour_clock("de_DE"));
}

TEST_F(InfoTest, SystemLocaleMembersInOrder) {
  auto reply = call_command(app, "system_locale");
  ASSERT_TRUE(reply && reply->has_value());
  const Json& locale = **reply;
  EXPECT_EQ(member_names(locale), (std::vector<std::string>{"languages", "locale", "uses_24_hour"}));
  EXPECT_TRUE(locale["languages"].is_array());
  EXPECT_FALSE(locale["locale"].get<std::string>().empty());
  EXPECT_TRUE(locale["uses_24_hour"].is_boolean());
}

TEST_F(InfoTest, SetLocaleAcceptsExactlyTheNineCodes) {
  for (const std::string code : {"es", "fr", "de", "it", "en-GB", "en-US", "en-IE", "pt-PT", "pt-BR"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(*call_command(app, "set_locale", Json{{"locale", code}}), Reply(Json(nullptr)));
    EXPECT_EQ(current_locale(), code);
  }
  ASSERT_TRUE(call_command(app, "set_locale", Json{{"locale", "fr"}})->has_value());
  for (const std::string code : {"FR", "Fr", "en-gb", "en", "pt", "fr-FR", "", " fr", "fr "}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(*call_command(app, "set_locale", Json{{"locale", code}}), Reply(Json(nullptr)));
    EXPECT_EQ(current_locale(), "fr");
  }
}

}  // namespace
}  // namespace orrimel
