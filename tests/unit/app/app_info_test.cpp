/*
 * Checks what the app reports about itself and its surroundings: build details, system name,
 * preferred languages, clock style and interface locale. The parsing functions are tested directly
 * with made-up texts and files, so their results don't depend on the machine. The commands are
 * called through the fixture, where values that vary by machine are checked only for their form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>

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
  // set_current_locale takes no app, so its setting outlives the fixture. Putting it back keeps
  // one test's language out of the next.
  void TearDown() override { set_current_locale("en-GB"); }
};

bool all_of_chars(const std::string& text, const char* allowed) {
  // Empty text is refused explicitly, since a search for a character outside the set finds nothing
  // in it and would pass.
  return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

std::vector<std::string> member_names(const Json& object) {
  std::vector<std::string> names;
  // Names are collected in iteration order, so comparing the list checks the order of the members
  // as well as their presence.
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
  EXPECT_EQ(info["macos"], running_system_name());
  app.db.db = test::open_memory_db();
  // The reply must be identical once a database is in the slot, so nothing in it may depend on
  // being unlocked.
  EXPECT_EQ(*call_command(app, "app_info"), *locked);
}

TEST(SystemNameTest, PrettyNameOfAnOsReleaseText) {
  // The rows cover double, single and no quotes, escapes, and a repeated key, where the last one
  // wins. In the tab row the C++ escape puts a real tab before "here", and the expected name drops
  // it. A commented line, a longer key that merely ends in the same letters, an empty value and an
  // empty text all give "Linux".
  const std::pair<const char*, const char*> rows[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 40'", "Fedora Linux 40"},
      {"PRETTY_NAME=Arch  \r\n", "Arch"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"", "Say \"hi\" $HOME"},
      {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"", "Second"},
      {"PRETTY_NAME=\"Tab\there\"", "Tabhere"},
      {"# PRETTY_NAME=\"Commented\"\n OTHER_PRETTY_NAME=x\nNAME=x", "Linux"},
      {"PRETTY_NAME=\"\"", "Linux"},
      {"", "Linux"},
  };
  for (const auto& [text, name] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(os_pretty_name(text), name);
  }
}

TEST(SystemNameTest, FirstReadableFileElseLinux) {
  test::TempDir dir;
  const auto etc = dir.path() / "etc-os-release", lib = dir.path() / "lib-os-release";
  std::ofstream(lib) << "PRETTY_NAME=\"From lib\"\n";
  // The first path doesn't exist yet, so the search moves on to the second.
  EXPECT_EQ(running_system_name({etc, lib}), "From lib");
  std::ofstream(etc) << "NAME=x\n";
  // The first file is now readable but has no pretty name. That ends the search: the answer is
  // "Linux", not the name in the second file.
  EXPECT_EQ(running_system_name({etc, lib}), "Linux");
  std::ofstream(etc) << "PRETTY_NAME=\"From etc\"\n";
  EXPECT_EQ(running_system_name({etc, lib}), "From etc");
  EXPECT_EQ(running_system_name({dir.path() / "none", dir.path() / "neither"}), "Linux");
}

TEST(PreferredLanguagesTest, FromTheEnvironment) {
  using V = std::vector<std::string>;
  // The underscore becomes a hyphen and the encoding after the dot is dropped.
  EXPECT_EQ(preferred_languages(std::nullopt, std::nullopt, std::nullopt, "en_GB.UTF-8"), V{"en-GB"});
  // The first argument is a list split at colons. Its repeated fr_FR is kept once, and the
  // language of the fourth argument follows at the end.
  EXPECT_EQ(preferred_languages("fr_FR:de:fr_FR", std::nullopt, std::nullopt, "en_GB.UTF-8"),
            (V{"fr-FR", "de", "en-GB"}));
  // Of the last three arguments the earliest one set wins, so de_DE and en_US add nothing. The
  // part after the @ is dropped too.
  EXPECT_EQ(preferred_languages(std::nullopt, "pt_BR.utf8@x", "de_DE", "en_US"), V{"pt-BR"});
  // Empty text counts as not set, so the choice falls through to the third argument.
  EXPECT_EQ(preferred_languages("", "", "it_IT", "en_US"), V{"it-IT"});
  // The C locale names no language, so the list is empty, just as when nothing is set.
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
  // The values come from the machine running the test, so only their types, and that the locale is
  // not empty, can be checked.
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
  // The loop above ends on pt-BR, so a known locale is set here for the refused codes to leave in
  // place.
  ASSERT_TRUE(call_command(app, "set_locale", Json{{"locale", "fr"}})->has_value());
  // Matching is exact: letter case, spaces, a bare "en" or "pt" and a region added to "fr" all
  // miss. Each call still succeeds with null, so only the unchanged locale shows that the code was
  // ignored.
  for (const std::string code : {"FR", "Fr", "en-gb", "en", "pt", "fr-FR", "", " fr", "fr "}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(*call_command(app, "set_locale", Json{{"locale", code}}), Reply(Json(nullptr)));
    EXPECT_EQ(current_locale(), "fr");
  }
}

}  // namespace
}  // namespace orrimel
