// Labels and the executor-list label choice, through dispatch_command on an
// unlocked test database.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/messages.h"
#include "db/settings.h"
#include "records/client_fields.h"
#include "records/executor_labels.h"
#include "records/labels.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// Checks how labels are named, coloured, attached and deleted, and which of them choose the people
// on the executor lists. Each test changes labels through commands, then reads the tables and
// compares the number of change_log entries before and after, so a refused or needless change must
// leave the log untouched. Names are trimmed and compared with A to Z folded, and contact and
// session labels are kept apart throughout. Several tests run rows in order against one database,
// so moving a row can change what later rows expect.
class LabelsTest : public test::RecordsTest {
 protected:
  // Returns the whole label as the command answers it. Creating a name that already exists gives
  // back the stored label, so this can also be used to look one up.
  Json create(const std::string& name, const char* kind = "contact") {
    return ok("create_label", {{"name", name}, {"appliesTo", kind}});
  }
  int64_t create_id(const std::string& name, const char* kind = "contact") {
    return create(name, kind)["id"].get<int64_t>();
  }
  // Returns nothing because ASSERT_TRUE needs a void function. A failure ends this helper but not
  // the test that called it.
  void put(const char* key, const char* value) {
    ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, key, value));
  }
  // An error is recorded as a test failure and an empty list returned, so the test can go on
  // without reading a result that isn't there.
  std::vector<int64_t> effective() {
    auto ids = effective_executor_label_ids(db());
    EXPECT_TRUE(ids) << (ids ? "" : ids.error().text);
    return ids ? *ids : std::vector<int64_t>{};
  }
};

TEST_F(LabelsTest, CreationColoursCycleByKind) {
  // There are seven colours, so the eighth label, L7, comes round to teal again.
  const std::vector<std::string> expected = {"teal", "blue", "purple", "rose", "amber",
                                             "green", "slate", "teal"};
  for (size_t i = 0; i < expected.size(); ++i) {
    Json label = create("L" + std::to_string(i));
    EXPECT_EQ(label["colour"], expected[i]) << i;
  }
  // The count is kept per kind: eight contact labels exist by now, yet the first session label
  // still starts at teal.
  EXPECT_EQ(create("S", "session")["colour"], "teal");
  // A deletion lowers the count, so a colour can repeat.
  ok("delete_label", {{"id", create_id("L0")}});
  // Asking to create L0 above found the existing label, so the deletion took the count from eight
  // to seven, and 7 modulo 7 is teal. Without it the new label would have been blue.
  EXPECT_EQ(create("new")["colour"], "teal");

  Json label = create("members");
  std::vector<std::string> members;
  for (const auto& [key, value] : label.items()) members.push_back(key);
  // The order of the members is part of the comparison, not just their names.
  EXPECT_EQ(members, (std::vector<std::string>{"id", "name", "colour", "applies_to"}));
}

TEST_F(LabelsTest, CreateAnswersTheExistingLabelIgnoringAsciiCase) {
  const Json anxiety = create("anxiety");
  // Begins with a small accented letter, so the rows below can tell folding of plain letters from
  // folding of accented ones.
  const Json ecole = create("\u00e9cole");
  const Json grief = create("Grief", "session");
  // Names are trimmed before they are compared, including the em space and no-break space in the
  // fourth row. The kind must match as well, so the same word can exist once for contacts and once
  // for sessions.
  struct Row {
    const char* name;
    const char* kind;
    const Json* existing;  // nullptr: a new label is made
  };
  // In order: a new label counts as existing for the rows after it.
  const Row rows[] = {
      {"anxiety", "contact", &anxiety},
      {"  Anxiety ", "contact", &anxiety},
      {"ANXIETY", "contact", &anxiety},
      {"\u2003anxiety\u00a0", "contact", &anxiety},
      {"grief", "session", &grief},
      {"\u00e9COLE", "contact", &ecole},
      {"Anxiety", "session", nullptr},   // the other kind
      {"Grief", "contact", nullptr},
      {"\u00c9cole", "contact", nullptr},  // only A to Z fold: É and é differ
  };
  // Starts with the three stored ids and gains each new one, so a label reported as new can't
  // reuse an id seen earlier in the test.
  std::set<int64_t> ids = {anxiety["id"].get<int64_t>(), ecole["id"].get<int64_t>(),
                           grief["id"].get<int64_t>()};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + ":" + row.name);
    const int64_t entries = change_log_entries();
    const Json got = create(row.name, row.kind);
    if (row.existing != nullptr) {
      EXPECT_EQ(got, *row.existing);  // as stored: its own name and colour
      EXPECT_EQ(change_log_entries(), entries);
    } else {
      EXPECT_TRUE(ids.insert(got["id"].get<int64_t>()).second);
      // The rows that make a label have no surrounding spaces, so the stored name can be compared
      // with the input directly.
      EXPECT_EQ(got["name"], row.name);
      EXPECT_EQ(got["applies_to"], row.kind);
      EXPECT_GT(change_log_entries(), entries);
    }
  }
}

// The kind has to match exactly, with no trimming or folding: "Contact" and "contact " are both
// refused, although names are treated more loosely. A name made of Unicode spaces counts as empty.
TEST_F(LabelsTest, CreateRefusesEmptyNamesAndUnknownKinds) {
  const int64_t entries = change_log_entries();
  struct Bad {
    Json name;
    Json kind;
    std::string text;
  };
  for (const Bad& c : std::initializer_list<Bad>{
           {"  ", "contact", "Give the label a name."},
           {"", "contact", "Give the label a name."},
           {"\u00a0\u2003", "session", "Give the label a name."},
           {"x", "Contact", "Labels are for clients or sessions."},
           {"x", "contact ", "Labels are for clients or sessions."},
           {"x", "client", "Labels are for clients or sessions."}}) {
    EXPECT_EQ(error("create_label", {{"name", c.name}, {"appliesTo", c.kind}}), c.text);
  }
  // Checked once after all the refusals, so not one of them may have written an entry or left a
  // label behind.
  EXPECT_EQ(change_log_entries(), entries);
  EXPECT_EQ(count("SELECT count(*) FROM labels"), 0);
}

TEST_F(LabelsTest, RenameRefusesAnotherLabelsNameIgnoringAsciiCase) {
  // The keys are fixed handles for the ids and don't follow the renames: "loss" still means the
  // same label after it has become "école". No label has the id 999.
  const std::map<std::string, int64_t> id = {
      {"grief", create_id("Grief")},
      {"loss", create_id("Loss")},
      {"session loss", create_id("Loss", "session")},
      {"ecole", create_id("\u00c9cole")},
      {"missing", 999},
  };
  // Expected outcome of one rename. The stored name is checked even after a refusal, to show that
  // the old one was kept.
  struct Row {
    const char* label;
    const char* name;
    const char* error;   // nullptr: the rename answers null
    const char* stored;  // the label's name afterwards; nullptr: no such label
    int writes;          // change-log entries written
  };
  const char* EXISTS = "There's already a label with that name.";
  // In order: each row starts from the names the rows before it left.
  const Row rows[] = {
      {"grief", " loss ", EXISTS, "Grief", 0},
      {"grief", "LOSS", EXISTS, "Grief", 0},
      {"grief", " ", "Give the label a name.", "Grief", 0},
      {"grief", "Grief", nullptr, "Grief", 0},        // unchanged: nothing written
      {"grief", " grief ", nullptr, "grief", 1},      // a change of case alone is written
      {"session loss", "GRIEF", nullptr, "GRIEF", 1},  // a name of the other kind
      {"loss", "\u00e9cole", nullptr, "\u00e9cole", 1},  // only A to Z fold: é and É differ
      {"loss", "\u00c9COLE", EXISTS, "\u00e9cole", 0},   // folds to the other label's name
      {"missing", "Loss", nullptr, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + " to " + row.name);
    const int64_t entries = change_log_entries();
    const Json args = {{"id", id.at(row.label)}, {"name", row.name}};
    if (row.error != nullptr) {
      EXPECT_EQ(error("rename_label", args), row.error);
    } else {
      EXPECT_EQ(ok("rename_label", args), Json(nullptr));
    }
    // The row for the unknown id has no name to read back; for it, a null answer and an unchanged
    // log are the whole result.
    if (row.stored != nullptr) {
      EXPECT_EQ(text("SELECT name FROM labels WHERE id = " + std::to_string(id.at(row.label))),
                row.stored);
    }
    EXPECT_EQ(change_log_entries(), entries + row.writes);
  }

  Json labels = ok("labels");
  std::vector<std::string> names;
  for (const Json& label : labels) names.push_back(label["applies_to"].get<std::string>() + ":" +
                                                   label["name"].get<std::string>());
  // Contact labels come before session labels, then names are in order. Sorting by id would put
  // "école", the second label made, ahead of "École", the fourth.
  EXPECT_EQ(names, (std::vector<std::string>{"contact:grief", "contact:\u00c9cole",
                                             "contact:\u00e9cole", "session:GRIEF"}));
}

TEST_F(LabelsTest, RecolourTakesOnlyThePalettesNames) {
  const int64_t id = create_id("Grief");  // teal, the first colour
  const auto colour = [&] {
    return text("SELECT colour FROM labels WHERE id = " + std::to_string(id)).value_or("(null)");
  };
  for (std::string_view accepted : LABEL_COLOURS) {
    SCOPED_TRACE(accepted);
    const std::string before = colour();
    const int64_t entries = change_log_entries();
    EXPECT_EQ(ok("recolour_label", {{"id", id}, {"colour", accepted}}), Json(nullptr));
    EXPECT_EQ(colour(), accepted);
    // The label starts as teal, which is also first in the palette, so the first pass writes
    // nothing and each later one writes a single entry.
    EXPECT_EQ(change_log_entries(), entries + (before == accepted ? 0 : 1));  // its colour already: nothing
  }
  const int64_t entries = change_log_entries();
  // Colours are matched exactly: case, surrounding spaces and shortened names all count. "Slate"
  // is refused even though slate is the label's colour at this point.
  for (const char* refused : {"Teal", "TEAL", "Slate", " teal", "teal ", "", "red", "grey", "tea"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(error("recolour_label", {{"id", id}, {"colour", refused}}), "Choose one of the colours shown.");
  }
  EXPECT_EQ(colour(), "slate");
  EXPECT_EQ(change_log_entries(), entries);
  ok("recolour_label", {{"id", 999}, {"colour", "blue"}});  // no such label: nothing
  EXPECT_EQ(change_log_entries(), entries);
}

TEST_F(LabelsTest, PuttingLabelsOnAndUses) {
  const int64_t client = ok("create_client", {{"firstName", "Ann"}}).get<int64_t>();
  const int64_t other = ok("create_client", {{"firstName", "Bo"}}).get<int64_t>();
  const int64_t contact_label = create_id("Current clients");
  const int64_t session_label = create_id("Online", "session");
  exec("INSERT INTO sessions (id, starts_at) VALUES (50, '2024-01-01T09:00:00.000Z')");

  // The second pass repeats the first and must not add a second row for the same client and label.
  for (int i = 0; i < 2; ++i) {
    ok("set_client_label", {{"contactId", client}, {"labelId", contact_label}, {"on", true}});
  }
  ok("set_client_label", {{"contactId", other}, {"labelId", contact_label}, {"on", true}});
  // A label of the wrong kind is ignored without an error, and so is an unknown label. Two contact
  // rows and one session row are therefore all that the counts below find.
  ok("set_client_label", {{"contactId", client}, {"labelId", session_label}, {"on", true}});
  ok("set_client_label", {{"contactId", client}, {"labelId", 999}, {"on", true}});
  ok("set_session_label", {{"sessionId", 50}, {"labelId", contact_label}, {"on", true}});
  ok("set_session_label", {{"sessionId", 50}, {"labelId", session_label}, {"on", true}});
  EXPECT_EQ(count("SELECT count(*) FROM contact_labels"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM session_labels"), 1);
  // An unknown client is treated differently from an unknown label: the insert is tried and the
  // database's foreign key check rejects it.
  EXPECT_EQ(error("set_client_label", {{"contactId", 999}, {"labelId", contact_label}, {"on", true}}),
            "FOREIGN KEY constraint failed");

  // The binned client keeps the label row but no longer counts as a use, so the label shows one
  // use although two rows exist.
  ok("bin_client", {{"id", other}, {"restore", false}});
  Json uses = ok("label_uses");
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0], (Json{{"id", contact_label}, {"name", "Current clients"}, {"colour", "teal"},
                           {"applies_to", "contact"}, {"uses", 1}}));
  EXPECT_EQ(uses[1]["uses"], 1);

  ok("set_client_label", {{"contactId", client}, {"labelId", contact_label}, {"on", false}});
  ok("set_client_label", {{"contactId", client}, {"labelId", contact_label}, {"on", false}});
  ok("set_session_label", {{"sessionId", 50}, {"labelId", session_label}, {"on", false}});
  // The row that remains belongs to the binned client. Taking a label off twice is accepted.
  EXPECT_EQ(count("SELECT count(*) FROM contact_labels"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM session_labels"), 0);
}

TEST_F(LabelsTest, DeletingExecutorLabels) {
  const int64_t client = ok("create_client", {{"firstName", "Ann"}}).get<int64_t>();
  const int64_t four = create_id("Four");
  const int64_t nine = create_id("Nine");
  ok("set_client_label", {{"contactId", client}, {"labelId", four}, {"on", true}});
  // The setting holds the ids as one comma-separated text, so deleting a label has to edit that
  // text as well as remove rows.
  put("executor_label_ids", (std::to_string(four) + "," + std::to_string(nine)).c_str());
  put("executor_provider", "icloud");

  // Besides being the starting tally, this number is used below as the highest log id, which works
  // while the ids run from 1 without a break.
  const int64_t entries = change_log_entries();
  ok("delete_label", {{"id", four}});
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'executor_label_ids'"),
            std::to_string(nine));
  EXPECT_EQ(count("SELECT count(*) FROM labels WHERE id = " + std::to_string(four)), 0);
  EXPECT_EQ(count("SELECT count(*) FROM contact_labels"), 0);
  // One batch: the setting, the label's use and the label.
  EXPECT_EQ(count("SELECT count(DISTINCT batch_id) FROM change_log WHERE id > " +
                  std::to_string(entries)),
            1);
  EXPECT_EQ(change_log_entries(), entries + 3);

  // The only executor label, while a service is chosen: refused, nothing changes.
  EXPECT_EQ(error("delete_label", {{"id", nine}}),
            "This label decides who's on your executor contact lists. Choose another label for "
            "them in Settings \u203a Executors before deleting it.");
  // The tally still stands at the three entries of the first deletion, so the refusal wrote
  // nothing.
  EXPECT_EQ(change_log_entries(), entries + 3);
  EXPECT_EQ(count("SELECT count(*) FROM labels WHERE id = " + std::to_string(nine)), 1);

  // With no service chosen the deletion goes ahead and leaves an empty list.
  ASSERT_TRUE(delete_setting(db(), ChangeSource::Typed, "executor_provider"));
  ok("delete_label", {{"id", nine}});
  // The setting is left as an empty text and isn't removed. That matters because an empty list
  // means no executor labels, while an absent one falls back to other sources.
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'executor_label_ids'"), "");
  // Deleting an unknown label succeeds without doing anything.
  ok("delete_label", {{"id", 999}});
}

TEST_F(LabelsTest, EffectiveExecutorLabelIds) {
  EXPECT_EQ(effective(), std::vector<int64_t>{});
  // Has the right name but the wrong kind. It also has the lowest id, so a lookup that ignored the
  // kind would choose it.
  const int64_t session_label = create_id("current clients", "session");
  const int64_t first = create_id(" CURRENT CLIENTS");
  create_id("current client");
  // Written in SQL because the command would trim the trailing space. The stored name still has to
  // match, so trimming and folding apply to both sides.
  exec("UPDATE labels SET name = 'CURRENT CLIENTS ' WHERE id = " + std::to_string(first));
  EXPECT_EQ(effective(), std::vector<int64_t>{first});  // the lowest-id contact label

  const int64_t three = create_id("three");
  const int64_t seven = create_id("seven");
  // A single stored id takes precedence over the label found by name.
  put("executor_label_id", std::to_string(seven).c_str());
  EXPECT_EQ(effective(), std::vector<int64_t>{seven});
  put("executor_label_id", (" " + std::to_string(seven)).c_str());  // not parsable: absent
  EXPECT_EQ(effective(), std::vector<int64_t>{first});

  // Reads in turn as a padded id, two parts that are skipped, another padded id, a repeat, an
  // unknown id and a session label. Spaces around an id are accepted in this list, though the
  // single-id setting above refuses them.
  const std::string joined = " " + std::to_string(three) + ",x,," + std::to_string(seven) + " ," +
                             std::to_string(three) + ",999," + std::to_string(session_label);
  put("executor_label_ids", joined.c_str());
  auto stored = stored_executor_label_ids(db());
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ(**stored, (std::vector<int64_t>{three, seven, three, 999, session_label}));
  // The stored list keeps repeats and unknown ids as written. The effective list drops the repeat,
  // the id with no label and the session label, and keeps the order of the rest.
  EXPECT_EQ(effective(), (std::vector<int64_t>{three, seven}));
  put("executor_label_ids", "");
  // An empty list is a choice in itself: it stops the fallback to the label named for current
  // clients, which still exists.
  EXPECT_EQ(effective(), std::vector<int64_t>{});
}

// Each part between commas is read whole or skipped. A sign in front is accepted, but "1.5"
// doesn't become 1, " 3" and "4 " are refused for their spaces, and a number above INT64_MAX is
// dropped, not clamped.
TEST(ConcatIds, NextConcatIdSkipsWhatDoesNotRead) {
  struct Case {
    std::string_view text;
    std::vector<int64_t> ids;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", {}},
           {"1,2,3", {1, 2, 3}},
           {"+4,-5", {4, -5}},
           {",,7,", {7}},
           {" 3,4 ,x,-,+,5", {5}},
           {"9223372036854775807,9223372036854775808", {INT64_MAX}},
           {"1.5,2", {2}}}) {
    EXPECT_EQ(parse_concat_ids(c.text), c.ids) << c.text;
  }
  // The position moves on with each call, so the caller passes the same variable until nothing is
  // returned. The first call steps over "x" to reach 8, and calls after the end keep answering
  // nullopt.
  size_t position = 0;
  EXPECT_EQ(next_concat_id("x,8", position), 8);
  EXPECT_EQ(next_concat_id("x,8", position), std::nullopt);
  EXPECT_EQ(next_concat_id("x,8", position), std::nullopt);
}

}  // namespace
}  // namespace orrimel
