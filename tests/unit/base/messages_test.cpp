/*
 * Checks the embedded message texts and the way a key becomes a message. The data tests read each
 * locale's own table, compare it with the JSON files in the source tree and hold the languages
 * against British English, so they see gaps that fallback would hide. The translate tests go
 * through the process-wide current locale and need the fixture that resets it. The fallback tests
 * name their locale in each call, and the lookup one brings its own small table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/messages.h"

namespace orrimel {
namespace {

using Messages = std::map<std::string, std::string>;

// Every "{{name}}" in a text, with repeats.
std::multiset<std::string> placeholders(const std::string& text) {
  // A multiset keeps repeats but not order: a translation may move its placeholders around, but
  // may not drop one or use it a different number of times.
  std::multiset<std::string> found;
  size_t from = 0;
  while (true) {
    size_t open = text.find("{{", from);
    if (open == std::string::npos) break;
    size_t close = text.find("}}", open + 2);
    // An opening pair that is never closed ends the scan and isn't counted.
    if (close == std::string::npos) break;
    // The length takes in both pairs of braces: for "{{who}}" at 0 the closing pair is at 5, so 7
    // characters are taken.
    found.insert(text.substr(open, close + 2 - open));
    from = close + 2;
  }
  return found;
}

// The locale's own texts, without fallback. A code that isn't in the table throws and fails the
// test.
const Messages& messages_of(const std::string& code) { return locale_table().at(code); }

// The current locale is process state: every test that sets it puts en-GB
// back, which answers exactly as the unset state does.
class CurrentLocale : public ::testing::Test {
 protected:
  void TearDown() override { set_current_locale("en-GB"); }
};

TEST(LocaleData, EveryLocaleTextIsAnObjectWithANativeObject) {
  for (const auto& code : locale_codes()) {
    SCOPED_TRACE(code);
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value and is
    // reported under the locale's code.
    auto parsed = nlohmann::json::parse(embedded_locale_text(code), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    ASSERT_TRUE(parsed.is_object());
    ASSERT_TRUE(parsed.contains("native"));
    EXPECT_TRUE(parsed["native"].is_object());
  }
}

// A file that can't be opened reads as empty text, which Json::parse rejects by throwing, so a
// missing locale file fails the test.
Json read_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// The build lays each locale's Linux overlay over its texts: what the
// backend embeds is the locale file, in its own order, with every text of
// locales/linux/<code>.json in place.
TEST(LocaleData, EmbeddedTextsAreTheLocalesWithTheirLinuxOverlays) {
  for (const auto& code : locale_codes()) {
    SCOPED_TRACE(code);
    Json expected = read_json(std::string(ORRIMEL_SOURCE_DIR) + "/locales/" + code + ".json");
    const Json overlay = read_json(std::string(ORRIMEL_SOURCE_DIR) + "/locales/linux/" + code + ".json");
    // A merge patch goes into nested objects: {"a":{"x":1,"y":2}} patched with {"a":{"y":3}} keeps
    // x and changes only y.
    expected.merge_patch(overlay);
    EXPECT_EQ(Json::parse(embedded_locale_text(code)), expected);
  }
  const auto& gb = messages_of("en-GB");
  EXPECT_EQ(gb.at("vault.keychain"), "The keyring couldn't be read: {{error}}");
  EXPECT_EQ(gb.at("db.wrongKey"), "The database key is wrong, or the file isn't an Orrimel database.");
  EXPECT_EQ(messages_of("de").at("vault.alreadyAsking"),
            "Orrimel fragt bereits nach Ihrem Passwort. Schließen Sie das zuerst ab.");
}

TEST(LocaleData, EnglishHoldsEveryKeyOnceByGroup) {
  const auto& gb = messages_of("en-GB");
  // The total is the sum of the group counts below, so adding or removing a message means changing
  // both.
  EXPECT_EQ(gb.size(), 129u);
  const std::map<std::string, size_t> expected_groups = {
      {"locked", 1}, {"app", 18},    {"backup", 3}, {"calendar", 2}, {"db", 55},
      {"executor", 12}, {"export", 6}, {"pdf", 16},   {"touchId", 8},  {"vault", 8}};
  std::map<std::string, size_t> groups;
  for (const auto& [key, text] : gb) {
    EXPECT_FALSE(text.empty()) << key;
    // A key without a dot, such as "locked", gives npos here and becomes a group of its own.
    ++groups[key.substr(0, key.find('.'))];
  }
  EXPECT_EQ(groups, expected_groups);
  EXPECT_EQ(gb.at("db.executorNameChars"), "Names can't include / : or \\.");
  EXPECT_EQ(gb.at("db.notEmail"), "\xE2\x80\x9C{{email}}\xE2\x80\x9D isn't an email address.");
  EXPECT_EQ(gb.at("pdf.footer"), "Confidential \xC2\xB7 page {{page}}");
  EXPECT_TRUE(gb.contains("pdf.updated_one"));
  EXPECT_TRUE(gb.contains("pdf.updated_other"));
}

TEST(LocaleData, FullTranslationsHaveEveryKeyWithTheSamePlaceholders) {
  const auto& gb = messages_of("en-GB");
  for (const std::string code : {"es", "pt-PT", "pt-BR", "fr", "de", "it"}) {
    SCOPED_TRACE(code);
    const auto& messages = messages_of(code);
    // Equal sizes, with every English key found below, mean that the translation has no extra keys
    // either.
    EXPECT_EQ(messages.size(), gb.size());
    for (const auto& [key, text] : gb) {
      auto found = messages.find(key);
      ASSERT_NE(found, messages.end()) << key;
      EXPECT_FALSE(found->second.empty()) << key;
      EXPECT_EQ(placeholders(found->second), placeholders(text)) << key;
    }
  }
}

// An American text equal to the British one would be redundant, since fallback gives the same
// answer. Each entry must therefore replace an existing key and differ from it.
TEST(LocaleData, AmericanAndIrishHoldOnlyDifferences) {
  const auto& gb = messages_of("en-GB");
  const auto& us = messages_of("en-US");
  EXPECT_EQ(us.size(), 17u);
  for (const auto& [key, text] : us) {
    auto found = gb.find(key);
    ASSERT_NE(found, gb.end()) << key;
    EXPECT_NE(text, found->second) << key;
    EXPECT_EQ(placeholders(text), placeholders(found->second)) << key;
  }
  EXPECT_TRUE(messages_of("en-IE").empty());
}

TEST_F(CurrentLocale, EnglishBeforeAnyLocaleIsSet) {
  EXPECT_EQ(current_locale(), "en-GB");
  EXPECT_EQ(translate("locked"), "Orrimel is locked.");
  // A key found nowhere is answered with the key itself.
  EXPECT_EQ(translate("no.suchKey"), "no.suchKey");
}

TEST_F(CurrentLocale, UnknownCodeIsRefusedAndChangesNothing) {
  // French is set first so that keeping the current locale can be told from dropping back to the
  // default.
  ASSERT_TRUE(set_current_locale("fr"));
  EXPECT_FALSE(set_current_locale("xx"));
  EXPECT_FALSE(set_current_locale(""));
  EXPECT_EQ(current_locale(), "fr");
}

TEST_F(CurrentLocale, AmericanDifferencesThenBritish) {
  ASSERT_TRUE(set_current_locale("en-US"));
  EXPECT_EQ(translate("vault.cancelled"), "Unlock was canceled.");
  EXPECT_EQ(translate("pdf.registration"), "License number: {{number}}");
  // This is the British text, which no American entry may repeat, so it can come only through the
  // fallback.
  EXPECT_EQ(translate("locked"), "Orrimel is locked.");
}

TEST_F(CurrentLocale, IrishAnswersBritishForEveryKey) {
  ASSERT_TRUE(set_current_locale("en-IE"));
  for (const auto& [key, text] : messages_of("en-GB")) EXPECT_EQ(translate(key), text) << key;
}

TEST_F(CurrentLocale, EachTranslationAnswersItsOwnText) {
  for (const std::string code : {"es", "pt-PT", "pt-BR", "fr", "de", "it"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(set_current_locale(code));
    EXPECT_EQ(translate("db.autoLockRange"), messages_of(code).at("db.autoLockRange"));
    // Shows that the text isn't the English one reached by fallback.
    EXPECT_NE(translate("locked"), "Orrimel is locked.");
    EXPECT_EQ(translate("no.suchKey"), "no.suchKey");
  }
}

TEST_F(CurrentLocale, BrazilianPrefersItsOwnTextOverEuropean) {
  ASSERT_TRUE(set_current_locale("pt-BR"));
  const std::string key = "executor.noPassword";
  // If the two texts were the same, the check below couldn't tell which locale answered.
  ASSERT_NE(messages_of("pt-BR").at(key), messages_of("pt-PT").at(key));
  EXPECT_EQ(translate(key), messages_of("pt-BR").at(key));
}

TEST(FallbackChain, CodesTriedInOrder) {
  // Brazilian Portuguese is the one code here with a middle step. The others go straight to
  // British English.
  EXPECT_EQ(fallback_chain("pt-BR"), (std::vector<std::string>{"pt-BR", "pt-PT", "en-GB"}));
  EXPECT_EQ(fallback_chain("en-GB"), (std::vector<std::string>{"en-GB"}));
  EXPECT_EQ(fallback_chain("pt-PT"), (std::vector<std::string>{"pt-PT", "en-GB"}));
  EXPECT_EQ(fallback_chain("en-US"), (std::vector<std::string>{"en-US", "en-GB"}));
}

TEST(FallbackChain, LookupWalksTheChainAndSkipsEmptyMaps) {
  // "a.ptOnly" has a British text too, so a chain that skipped pt-PT would answer "gb pt" instead
  // of "pt only". The empty en-IE map and the absent "de" must both fall through to en-GB.
  const LocaleTable table = {
      {"en-GB", {{"a.both", "gb both"}, {"a.gbOnly", "gb only"}, {"a.ptOnly", "gb pt"}}},
      {"en-IE", {}},
      {"pt-PT", {{"a.both", "pt both"}, {"a.ptOnly", "pt only"}}},
      {"pt-BR", {{"a.both", "br both"}}},
      {"fr", {{"a.both", "fr both"}, {"a.ptOnly", "fr pt"}}},
  };
  struct Case {
    const char* code;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"pt-BR", "a.both", "br both"},   {"pt-BR", "a.ptOnly", "pt only"},
      {"pt-BR", "a.gbOnly", "gb only"}, {"pt-BR", "a.nowhere", "a.nowhere"},
      {"fr", "a.ptOnly", "fr pt"},      {"fr", "a.gbOnly", "gb only"},
      {"en-IE", "a.both", "gb both"},   {"en-GB", "a.both", "gb both"},
      {"en-GB", "a.nowhere", "a.nowhere"}, {"de", "a.both", "gb both"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup_message(table, c.code, c.key), c.expected) << c.code << " " << c.key;
  }
}

TEST_F(CurrentLocale, PlaceholdersReplacedPairByPair) {
  EXPECT_EQ(translate_with("db.tooNew", {{"schema", "9"}}),
            "This database was made by a newer version of Orrimel (schema 9).");
  // With no pairs given, the placeholder stays in the text.
  EXPECT_EQ(translate_with("app.rekeyFailed", {}), "The key wasn't changed: {{error}}");
  EXPECT_EQ(translate_with("pdf.purpose", {{"therapist", "A. Moss"}}).find("{{"),
            std::string::npos);
  // Pairs are applied in order, each to the result so far. The first puts "{{service}}" where who
  // stood, and the second then replaces both with X.
  EXPECT_EQ(translate_with("executor.panelMessage", {{"who", "{{service}}"}, {"service", "X"}}),
            "Choose the X folder you share with X.");
  // Here the inserted "{{who}}" stays, because no later pair names it. A pair whose name isn't in
  // the text changes nothing.
  EXPECT_EQ(translate_with("executor.panelMessage", {{"service", "{{who}}"}, {"unused", "Z"}}),
            "Choose the {{who}} folder you share with {{who}}.");
  ASSERT_TRUE(set_current_locale("de"));
  EXPECT_EQ(translate_with("db.tooNew", {{"schema", "9"}}),
            "Diese Datenbank wurde von einer neueren Version von Orrimel erstellt (Schema 9).");
}

}  // namespace
}  // namespace orrimel
