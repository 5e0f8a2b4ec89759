// The field reference and the defaults for new records, through
// dispatch_command on an unlocked test database.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// Shortcuts for reading and changing entries; refused changes go through error directly, since
// update expects success.
class ReferenceTest : public test::RecordsTest {
 protected:
  // Fetches the whole list again on each call, so a check sees what is stored now. An unknown
  // field fails the test and gives null.
  Json entry(const std::string& field) {
    for (const Json& e : ok("field_reference")) {
      if (e["field"] == field) return e;
    }
    ADD_FAILURE() << "no entry " << field;
    return Json();
  }
  Json update(const char* field, const char* part, Json value) {
    return ok("update_field_reference", {{"field", field}, {"part", part}, {"value", value}});
  }
};

TEST_F(ReferenceTest, BuiltInEntries) {
  Json entries = ok("field_reference");
  ASSERT_EQ(entries.size(), 28u);
  // Nothing is stored yet, so every entry is exported and none is marked as changed.
  for (const Json& e : entries) {
    EXPECT_EQ(e["in_export"], true);
    EXPECT_EQ(e["changed"], false);
  }
  EXPECT_EQ(entries[0], (Json{{"field", "contacts.title"},
                              {"group", "Details"},
                              {"label", "Title"},
                              {"hint", nullptr},
                              {"guidance", "How they'd like to be addressed formally, if at all."},
                              {"example", "Ms, Dr, Mx"},
                              {"in_export", true},
                              {"changed", false}}));
  std::vector<std::string> groups;
  for (const Json& e : entries) {
    // A name is added only when it differs from the one before, so a group split into two runs
    // would show up twice and fail the comparison.
    if (groups.empty() || groups.back() != e["group"]) groups.push_back(e["group"]);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Details", "Contact", "Emergency contacts",
                                              "Health & background", "Sessions"}));
  EXPECT_EQ(entries[27]["field"], "notes.body");
}

// The page shows a built-in text translated only while it equals its en-GB
// copy under "fieldRef" (by table, column and part) and "fieldGroups", so the
// served built-in rows and that copy must hold the same texts, absent parts
// included.
TEST_F(ReferenceTest, BuiltInTextsAreTheEnglishPageTexts) {
  const Json english = Json::parse(embedded_locale_text("en-GB"));
  const Json& copy = english.at("fieldRef");
  // Kept in the order of the locale text, so the comparison at the end covers the order of the
  // groups too.
  std::vector<Json> page_groups;
  for (const auto& [key, text] : english.at("fieldGroups").items()) page_groups.push_back(text);

  size_t served_texts = 0;
  std::vector<Json> served_groups;
  for (const Json& e : ok("field_reference")) {
    const std::string field = e["field"];
    const size_t dot = field.find('.');
    ASSERT_NE(dot, std::string::npos) << field;
    // "contacts.title" becomes table "contacts" and column "title", the two levels used in the
    // page's copy.
    const std::string table = field.substr(0, dot), column = field.substr(dot + 1);
    ASSERT_TRUE(copy.contains(table) && copy[table].contains(column)) << field;
    const Json& row = copy[table][column];
    for (const char* part : {"label", "hint", "guidance", "example"}) {
      if (e[part].is_null()) {
        // A part served as null must be left out of the copy altogether; an empty text there would
        // fail.
        EXPECT_FALSE(row.contains(part)) << field << "." << part;
      } else {
        ++served_texts;
        // A part missing from the copy reads as null here, so it fails the comparison with its
        // name instead of throwing.
        EXPECT_EQ(row.value(part, Json()), e[part]) << field << "." << part;
      }
    }
    if (served_groups.empty() || served_groups.back() != e["group"]) served_groups.push_back(e["group"]);
  }
  size_t copy_texts = 0;
  for (const auto& [table, columns] : copy.items()) {
    for (const auto& [column, parts] : columns.items()) copy_texts += parts.size();
  }
  // The loop above only goes from served texts to the copy. Equal totals show that the copy has no
  // extra ones.
  EXPECT_EQ(copy_texts, served_texts);
  EXPECT_EQ(served_groups, page_groups);
}

TEST_F(ReferenceTest, ChangedFlagFollowsTheStoredRow) {
  // A blank hint is stored as null and counts as a change, because the built-in hint has text.
  update("contacts.pronouns", "hint", "  ");
  Json pronouns = entry("contacts.pronouns");
  EXPECT_EQ(pronouns["hint"], nullptr);
  EXPECT_EQ(pronouns["label"], "Pronouns");
  EXPECT_EQ(pronouns["changed"], true);
  // The first change stores a full row: the guidance wasn't touched, yet its built-in text is
  // there.
  EXPECT_EQ(text("SELECT guidance FROM field_reference WHERE field = 'contacts.pronouns'"),
            "Use the pronouns the client gave. Leave blank if they didn't say.");

  // Back to the built-in text: the row stays but is not changed.
  update("contacts.pronouns", "hint", "As the client wrote it, e.g. she/her");
  EXPECT_EQ(entry("contacts.pronouns")["changed"], false);
  EXPECT_EQ(count("SELECT count(*) FROM field_reference"), 1);

  // The built-in value when nothing is stored writes nothing.
  const int64_t entries = change_log_entries();
  update("contacts.title", "example", "Ms, Dr, Mx");
  update("contacts.title", "in_export", "1");
  EXPECT_EQ(change_log_entries(), entries);
  // Still only the pronouns row: contacts.title got none.
  EXPECT_EQ(count("SELECT count(*) FROM field_reference"), 1);

  // The value is text, "0" or "1", and is trimmed before it is checked.
  update("contacts.title", "in_export", " 0 ");
  EXPECT_EQ(entry("contacts.title")["in_export"], false);
  update("contacts.title", "in_export", " 1 ");
  EXPECT_EQ(entry("contacts.title")["in_export"], true);
  update("contacts.title", "label", " Form of address ");
  EXPECT_EQ(entry("contacts.title")["label"], "Form of address");
  EXPECT_EQ(entry("contacts.title")["changed"], true);

  ok("reset_field_reference", {{"field", "contacts.title"}});
  EXPECT_EQ(entry("contacts.title")["changed"], false);
  EXPECT_EQ(entry("contacts.title")["label"], "Title");
  const int64_t after = change_log_entries();
  // There is no stored row left to reset, so the second call succeeds without a log entry.
  ok("reset_field_reference", {{"field", "contacts.title"}});
  EXPECT_EQ(change_log_entries(), after);
}

TEST_F(ReferenceTest, RefusedChanges) {
  struct Case {
    const char* field;
    const char* part;
    Json value;
    std::string text;
  };
  // The part is checked before the field: "nope" with "Label" gives the text for a bad part, not
  // for a missing field. The group can't be changed, a label can't be blank, and in_export takes
  // only "0" or "1".
  for (const Case& c : std::initializer_list<Case>{
           {"nope", "Label", "x", translate("db.cantChange")},
           {"contacts.title", "group", "x", translate("db.cantChange")},
           {"contacts.Title", "label", "x", translate("db.fieldMissing")},
           {"contacts.title", "label", "  ", translate("db.fieldNeedsName")},
           {"contacts.title", "label", nullptr, translate("db.fieldNeedsName")},
           {"contacts.title", "in_export", "true", translate("db.chooseIncluded")},
           {"contacts.title", "in_export", "2", translate("db.chooseIncluded")},
           {"contacts.title", "in_export", nullptr, translate("db.chooseIncluded")}}) {
    EXPECT_EQ(error("update_field_reference",
                    {{"field", c.field}, {"part", c.part}, {"value", c.value}}),
              c.text)
        << c.field << " " << c.part;
  }
  EXPECT_EQ(error("reset_field_reference", {{"field", "contacts.nope"}}),
            translate("db.fieldMissing"));
  // None of the refusals may leave a row behind.
  EXPECT_EQ(count("SELECT count(*) FROM field_reference"), 0);
}

TEST_F(ReferenceTest, NewRecordDefaults) {
  // With nothing stored, GBP is only the fallback, so currency_chosen is false.
  EXPECT_EQ(ok("new_record_defaults"), (Json{{"session_minutes", 60},
                                             {"default_fee", "80"},
                                             {"default_currency", "GBP"},
                                             {"currency_chosen", false}}));
  for (int64_t minutes : {9, 241, 0, -5}) {
    EXPECT_EQ(error("set_session_minutes", {{"minutes", minutes}}),
              translate("db.sessionMinutesRange"));
  }
  // Both ends of the range are accepted; the last call wins.
  ok("set_session_minutes", {{"minutes", 10}});
  ok("set_session_minutes", {{"minutes", 240}});
  ok("set_session_minutes", {{"minutes", 45}});
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'session_minutes'"), "45");

  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "\u00e9";
  // Trimmed before it is measured: with its two spaces the text has 42 characters, without them
  // the 40 allowed. In bytes it is 80, so bytes aren't what counts.
  ok("set_default_fee", {{"fee", " " + forty + " "}});
  EXPECT_EQ(error("set_default_fee", {{"fee", forty + "1"}}), translate("db.feeShort"));
  ok("set_default_fee", {{"fee", " 75 "}});

  // Trimming doesn't rescue " eur ", which is still in small letters. Empty text is refused here,
  // although it clears the currency of a single client.
  for (const char* bad : {"eur", " eur ", "EURO", ""}) {
    EXPECT_EQ(error("set_default_currency", {{"currency", bad}}), translate("db.badCurrency"));
  }
  ok("set_default_currency", {{"currency", " EUR "}});
  EXPECT_EQ(ok("new_record_defaults"), (Json{{"session_minutes", 45},
                                             {"default_fee", "75"},
                                             {"default_currency", "EUR"},
                                             {"currency_chosen", true}}));

  // Stored values the setter would refuse fall back when read.
  exec("UPDATE settings SET value = ' 45' WHERE key = 'session_minutes'");
  exec("UPDATE settings SET value = 'usd' WHERE key = 'default_currency'");
  Json defaults = ok("new_record_defaults");
  EXPECT_EQ(defaults["session_minutes"], 60);
  EXPECT_EQ(defaults["default_currency"], "GBP");
  // A stored currency that can't be used doesn't count as chosen.
  EXPECT_EQ(defaults["currency_chosen"], false);

  // A blank fee is a choice of its own: it reads back as empty text and doesn't fall back to 80.
  ok("set_default_fee", {{"fee", "  "}});
  EXPECT_EQ(ok("new_record_defaults")["default_fee"], "");
}

}  // namespace
}  // namespace orrimel
