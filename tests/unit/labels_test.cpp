// Labels and the executor-list label choice, through dispatch_command on an
// unlocked test database.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "db/settings.h"
#include "executor/labels.h"
#include "records/labels.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// Helpers for making labels through create_label and for writing settings and reading the executor
// choice directly on the database. Labels are of the contact kind unless a test says otherwise.
class LabelsTest : public test::RecordsTest {
 protected:
  Json create(const std::string& name, const char* kind = "contact") {
    return ok("create_label", {{"name", name}, {"appliesTo", kind}});
  }
  int64_t create_id(const std::string& name, const char* kind = "contact") {
    return create(name, kind)["id"].get<int64_t>();
  }
  // A failed ASSERT_TRUE returns from put only. The failure is recorded, but the calling test
  // carries on.
  void put(const char* key, const char* value) {
    ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, key, value));
  }
  // On an error this records a failure and returns an empty list, so a test that expects no ids
  // still fails when the lookup itself goes wrong.
  std::vector<int64_t> effective() {
    auto ids = effective_executor_label_ids(db());
    EXPECT_TRUE(ids) << (ids ? "" : ids.error().text);
    return ids ? *ids : std::vector<int64_t>{};
  }
};

// Seven colours are handed out in a fixed order and the eighth label starts again at teal. Each
// kind has its own cycle: the first session label is teal although eight contact labels exist by
// then.
TEST_F(LabelsTest, CreationColoursCycleByKind) {
  const std::vector<std::string> expected = {"teal", "blue", "purple", "rose", "amber",
                                             "green", "slate", "teal"};
  for (size_t i = 0; i < expected.size(); ++i) {
    Json label = create("L" + std::to_string(i));
    EXPECT_EQ(label["colour"], expected[i]) << i;
  }
  EXPECT_EQ(create("S", "session")["colour"], "teal");
  // A deletion lowers the count, so a colour can repeat.
  ok("delete_label", {{"id", create_id("L0")}});
  // L0 already existed, so create_id above only looked up its id for the deletion. That leaves
  // seven contact labels, and the eighth is teal once more, the same colour as L7, which is still
  // there.
  EXPECT_EQ(create("new")["colour"], "teal");

  Json label = create("members");
  std::vector<std::string> members;
  for (const auto& [key, value] : label.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "name", "colour", "applies_to"}));
}

// Creating a name that is already taken within its kind answers the existing label, spelled as it
// was first stored, and logs nothing. Spaces around the name are trimmed before the comparison.
// The same name under the other kind makes a new label.
TEST_F(LabelsTest, CreateAnswersTheExistingLabelIgnoringAsciiCase) {
  Json existing = create("anxiety");
  const int64_t entries = change_log_entries();
  EXPECT_EQ(create("  Anxiety "), existing);
  EXPECT_EQ(change_log_entries(), entries);
  Json session = create("Anxiety", "session");
  EXPECT_NE(session["id"], existing["id"]);
  EXPECT_EQ(session["name"], "Anxiety");
  // Only A to Z fold: É and é are different names.
  EXPECT_NE(create("\u00c9cole")["id"], create("\u00e9cole")["id"]);

  struct Bad {
    Json name;
    Json kind;
    std::string text;
  };
  // The kind has to match exactly. Unlike the name it is neither trimmed nor case-folded, so
  // "Contact" and "contact " are both refused.
  for (const Bad& c : std::initializer_list<Bad>{
           {"  ", "contact", translate("db.labelName")},
           {"", "contact", translate("db.labelName")},
           {"x", "Contact", translate("db.labelKind")},
           {"x", "contact ", translate("db.labelKind")},
           {"x", "client", translate("db.labelKind")}}) {
    EXPECT_EQ(error("create_label", {{"name", c.name}, {"appliesTo", c.kind}}), c.text);
  }
  // The three entries are the session label and the two accented names, one for each creation. The
  // refused calls add none.
  EXPECT_EQ(change_log_entries(), entries + 3);
}

TEST_F(LabelsTest, RenameAndRecolour) {
  const int64_t id = create_id("Grief");
  create_id("Loss");
  create_id("Loss", "session");
  const int64_t e_acute = create_id("\u00e9t\u00e9");

  // The new name is trimmed and compared without regard to ASCII case, so " loss " clashes with
  // the contact label "Loss".
  EXPECT_EQ(error("rename_label", {{"id", id}, {"name", " loss "}}), translate("db.labelExists"));
  EXPECT_EQ(error("rename_label", {{"id", id}, {"name", " "}}), translate("db.labelName"));
  int64_t entries = change_log_entries();
  ok("rename_label", {{"id", id}, {"name", "Grief"}});
  // Label 999 doesn't exist, so this does nothing. It isn't refused either, although the name is
  // in use.
  ok("rename_label", {{"id", 999}, {"name", "Loss"}});
  EXPECT_EQ(change_log_entries(), entries);
  // A label doesn't clash with itself, so a change of case alone goes through and is logged as one
  // write. The trimmed form, "grief", is what the list at the end of the test shows.
  ok("rename_label", {{"id", id}, {"name", " grief "}});
  EXPECT_EQ(change_log_entries(), entries + 1);
  ok("rename_label", {{"id", e_acute}, {"name", "\u00c9t\u00e9"}});
  EXPECT_EQ(text("SELECT name FROM labels WHERE id = " + std::to_string(e_acute)),
            "\u00c9t\u00e9");

  // Colours must match exactly, with no trimming or case folding, unlike names.
  EXPECT_EQ(error("recolour_label", {{"id", id}, {"colour", "Teal"}}), translate("db.chooseColour"));
  EXPECT_EQ(error("recolour_label", {{"id", id}, {"colour", " teal"}}), translate("db.chooseColour"));
  entries = change_log_entries();
  ok("recolour_label", {{"id", id}, {"colour", "teal"}});  // its colour already
  EXPECT_EQ(change_log_entries(), entries);
  ok("recolour_label", {{"id", id}, {"colour", "slate"}});
  EXPECT_EQ(text("SELECT colour FROM labels WHERE id = " + std::to_string(id)), "slate");

  Json labels = ok("labels");
  std::vector<std::string> names;
  for (const Json& label : labels) names.push_back(label["applies_to"].get<std::string>() + ":" +
                                                   label["name"].get<std::string>());
  // Contact labels come before session labels, and names sort without regard to ASCII case. A
  // plain byte comparison would put "Loss" before "grief", since capitals have lower codes. The
  // accented name comes after the plain letters.
  EXPECT_EQ(names, (std::vector<std::string>{"contact:grief", "contact:Loss",
                                             "contact:\u00c9t\u00e9", "session:Loss"}));
}

TEST_F(LabelsTest, PuttingLabelsOnAndUses) {
  const int64_t client = ok("create_client", {{"firstName", "Ann"}}).get<int64_t>();
  const int64_t other = ok("create_client", {{"firstName", "Bo"}}).get<int64_t>();
  const int64_t contact_label = create_id("Current clients");
  const int64_t session_label = create_id("Online", "session");
  exec("INSERT INTO sessions (id, starts_at) VALUES (50, '2024-01-01T09:00:00.000Z')");

  // The second pass shows that putting on a label that is already on succeeds and adds no row.
  for (int i = 0; i < 2; ++i) {
    ok("set_client_label", {{"contactId", client}, {"labelId", contact_label}, {"on", true}});
  }
  ok("set_client_label", {{"contactId", other}, {"labelId", contact_label}, {"on", true}});
  // This call and the next two name a label of the wrong kind or one that doesn't exist. They
  // succeed but add nothing, which is why the counts below are 2 and 1.
  ok("set_client_label", {{"contactId", client}, {"labelId", session_label}, {"on", true}});
  ok("set_client_label", {{"contactId", client}, {"labelId", 999}, {"on", true}});
  ok("set_session_label", {{"sessionId", 50}, {"labelId", contact_label}, {"on", true}});
  ok("set_session_label", {{"sessionId", 50}, {"labelId", session_label}, {"on", true}});
  EXPECT_EQ(count("SELECT count(*) FROM contact_labels"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM session_labels"), 1);
  // Here the label is real and of the right kind, so the insert is attempted and the database's
  // foreign key refuses the unknown client. The error is SQLite's own text, not a translated one.
  EXPECT_EQ(error("set_client_label", {{"contactId", 999}, {"labelId", contact_label}, {"on", true}}),
            "FOREIGN KEY constraint failed");

  // Bo's row stays in contact_labels, but a binned client isn't counted as a use, so the contact
  // label drops from two uses to one.
  ok("bin_client", {{"id", other}, {"restore", false}});
  Json uses = ok("label_uses");
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0], (Json{{"id", contact_label}, {"name", "Current clients"}, {"colour", "teal"},
                           {"applies_to", "contact"}, {"uses", 1}}));
  EXPECT_EQ(uses[1]["uses"], 1);

  // Taking a label off twice is as harmless as putting it on twice.
  ok("set_client_label", {{"contactId", client}, {"labelId", contact_label}, {"on", false}});
  ok("set_client_label", {{"contactId", client}, {"labelId", contact_label}, {"on", false}});
  ok("set_session_label", {{"sessionId", 50}, {"labelId", session_label}, {"on", false}});
  // The row that remains is Bo's, kept while he is in the bin.
  EXPECT_EQ(count("SELECT count(*) FROM contact_labels"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM session_labels"), 0);
}

// Deleting a label also takes its id out of the executor list, unless that would leave a chosen
// service without any label. Four can go because Nine stays on the list; Nine can then go only
// once the provider setting is removed.
TEST_F(LabelsTest, DeletingExecutorLabels) {
  const int64_t client = ok("create_client", {{"firstName", "Ann"}}).get<int64_t>();
  const int64_t four = create_id("Four");
  const int64_t nine = create_id("Nine");
  ok("set_client_label", {{"contactId", client}, {"labelId", four}, {"on", true}});
  put("executor_label_ids", (std::to_string(four) + "," + std::to_string(nine)).c_str());
  // Having a provider set is what makes the later deletion of Nine a refusal.
  put("executor_provider", "icloud");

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
  // Four had one client and one place in the setting, so its deletion logs three changes. The
  // refusal below must leave this count as it is.
  EXPECT_EQ(change_log_entries(), entries + 3);

  // The only executor label, while a service is chosen: refused, nothing changes.
  EXPECT_EQ(error("delete_label", {{"id", nine}}),
            "This label decides who's on your executor contact lists. Choose another label for "
            "them in Settings \u203a Executors before deleting it.");
  EXPECT_EQ(change_log_entries(), entries + 3);
  EXPECT_EQ(count("SELECT count(*) FROM labels WHERE id = " + std::to_string(nine)), 1);

  // With no service chosen the deletion goes ahead and leaves an empty list.
  ASSERT_TRUE(delete_setting(db(), ChangeSource::Typed, "executor_provider"));
  // The same call that was refused above; only the provider setting has changed since.
  ok("delete_label", {{"id", nine}});
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'executor_label_ids'"), "");
  ok("delete_label", {{"id", 999}});
}

// Works through the sources in turn: the label named "current clients", then the single
// executor_label_id setting, then the executor_label_ids list. Each one added takes precedence
// over those before it.
TEST_F(LabelsTest, EffectiveExecutorLabelIds) {
  EXPECT_EQ(effective(), std::vector<int64_t>{});
  // Made first so that it has the lowest id of the matching names. It must still be passed over,
  // because it is a session label.
  const int64_t session_label = create_id("current clients", "session");
  const int64_t first = create_id(" CURRENT CLIENTS");
  create_id("current client");
  // Written by SQL because the commands would trim the trailing space. The lookup has to match the
  // name with the space and the capitals in place.
  exec("UPDATE labels SET name = 'CURRENT CLIENTS ' WHERE id = " + std::to_string(first));
  EXPECT_EQ(effective(), std::vector<int64_t>{first});  // the lowest-id contact label

  const int64_t three = create_id("three");
  const int64_t seven = create_id("seven");
  put("executor_label_id", std::to_string(seven).c_str());
  EXPECT_EQ(effective(), std::vector<int64_t>{seven});
  // With an unreadable id the setting counts as absent, and the choice falls back to the label
  // found by name.
  put("executor_label_id", (" " + std::to_string(seven)).c_str());  // not parsable: absent
  EXPECT_EQ(effective(), std::vector<int64_t>{first});

  // Mixes spaces, an unreadable piece, an empty piece, a repeat, an unknown id and a session
  // label. Reading the stored list trims each piece and drops only "x" and the empty one. The
  // effective list then also drops the repeat, 999 and the session label, leaving three and seven
  // in their stored order.
  const std::string joined = " " + std::to_string(three) + ",x,," + std::to_string(seven) + " ," +
                             std::to_string(three) + ",999," + std::to_string(session_label);
  put("executor_label_ids", joined.c_str());
  auto stored = stored_executor_label_ids(db());
  // Two layers are checked: that the read succeeded, and that the setting is present at all.
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ(**stored, (std::vector<int64_t>{three, seven, three, 999, session_label}));
  EXPECT_EQ(effective(), (std::vector<int64_t>{three, seven}));
  put("executor_label_ids", "");
  EXPECT_EQ(effective(), std::vector<int64_t>{});
}

// Unlike the stored executor list, this reader doesn't trim, so in " 3,4 ,x,-,+,5" the 3 and the 4
// are lost to their spaces and only 5 is read.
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
  // The position is carried from call to call. The first call skips "x", returns 8 and moves to
  // the end of the text; each later call answers nullopt again, so a loop can use that as its
  // stop.
  size_t position = 0;
  EXPECT_EQ(next_concat_id("x,8", position), 8);
  EXPECT_EQ(next_concat_id("x,8", position), std::nullopt);
  EXPECT_EQ(next_concat_id("x,8", position), std::nullopt);
}

}  // namespace
}  // namespace orrimel
