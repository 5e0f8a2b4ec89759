// History, activity, putting back, the bin and the retention review,
// through dispatch_command on an unlocked test database.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/messages.h"
#include "db/erasure.h"
#include "db/statement.h"
#include "records/clients.h"
#include "records/history.h"
#include "records/retention.h"
#include "support/page_reader.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// Checks that what the records commands write to change_log can be listed, reversed and erased,
// and that the retention review picks the right clients. The tests make records through the
// fixture's ok and error calls, then compare the returned pages with direct SQL reads. Pages list
// the newest entry first, so expected lists read backwards from the order of the commands.
// last_change takes the highest matching log id, so a test must read it straight after the change
// it means to use. Erasing rewrites earlier log entries, which is why those steps come last in
// their tests.
class HistoryTest : public test::RecordsTest {
 protected:
  // A null last name is sent as an explicit JSON null, so the lastName member is present in each
  // call.
  int64_t client(const char* first, const char* last = nullptr) {
    return ok("create_client", {{"firstName", first}, {"lastName", last ? Json(last) : Json(nullptr)}})
        .get<int64_t>();
  }
  int64_t new_session(int64_t contact) { return ok("create_session", {{"contactId", contact}}).get<int64_t>(); }
  // A new session comes with a note of its own, so the id can be read from the session without
  // creating one.
  int64_t note_of(int64_t session) { return ok("session", {{"id", session}})["note"]["id"].get<int64_t>(); }
  void set_field(int64_t id, const char* field, Json value) {
    ok("update_client_field", {{"id", id}, {"field", field}, {"value", value}});
  }
  // Ids grow with each entry, so the highest one is the latest. The arguments are joined into the
  // SQL as they stand, so pass plain table and action words.
  int64_t last_change(const std::string& table, const std::string& action) {
    return count("SELECT max(id) FROM change_log WHERE table_name = '" + table + "' AND action = '" + action + "'");
  }
  std::string q(int64_t id) { return std::to_string(id); }
  // Keeps the page's own order, newest first, so one comparison checks both which entries appear
  // and where.
  std::vector<std::string> tables_of(const Json& page) {
    std::vector<std::string> tables;
    for (const Json& e : page["entries"]) tables.push_back(e["table"]);
    return tables;
  }
};

TEST_F(HistoryTest, PagingClampsAndContinues) {
  const int64_t ann = client("Ann");
  // Each value differs from the one before, because every update has to leave an entry for the
  // total to reach 105.
  for (int i = 0; i < 104; ++i) set_field(ann, "city", "City " + std::to_string(i));
  // 105 entries: the insert and 104 updates.
  Json page = ok("client_history", {{"id", ann}});
  // With no limit given the page stops at 100 entries, and the five left over make more true.
  EXPECT_EQ(page["entries"].size(), 100u);
  EXPECT_EQ(page["more"], true);
  struct Case {
    Json limit;
    size_t entries;
    bool more;
  };
  // Limits below 1 are raised to 1. The 104 and 105 cases sit on either side of the total: 104
  // leaves the insert unseen, while 105 fills the page exactly and must still say there is no
  // more.
  for (const Case& c : {Case{0, 1, true}, Case{-7, 1, true}, Case{10000, 105, false}, Case{105, 105, false},
                        Case{104, 104, true}}) {
    SCOPED_TRACE(c.limit.dump());
    page = ok("client_history", {{"id", ann}, {"limit", c.limit}});
    EXPECT_EQ(page["entries"].size(), c.entries);
    EXPECT_EQ(page["more"], c.more);
  }
  // The third entry's id serves as the cursor. Entries with a smaller id follow, so 105 less the 3
  // shown leaves 102, with the client's insert at index 101.
  page = ok("client_history", {{"id", ann}, {"limit", 3}});
  const int64_t last_shown = page["entries"][2]["id"];
  Json next = ok("client_history", {{"id", ann}, {"limit", 500}, {"before", last_shown}});
  EXPECT_EQ(next["entries"].size(), 102u);
  // The next id is exactly one lower because nothing else was logged between Ann's updates. Adding
  // another logged step to the loop would break this line.
  EXPECT_EQ(next["entries"][0]["id"], last_shown - 1);
  EXPECT_EQ(next["entries"][101]["action"], "insert");
  EXPECT_EQ(next["more"], false);
}

TEST_F(HistoryTest, EntryShapeAndSortedValues) {
  const int64_t ann = client("Ann");
  set_field(ann, "title", "Ms");
  Json entry = ok("client_history", {{"id", ann}})["entries"][0];
  std::vector<std::string> members;
  for (const auto& [key, value] : entry.items()) members.push_back(key);
  // The comparison covers the order of the members as well as their names, so adding or moving one
  // in an entry means changing this list too.
  EXPECT_EQ(members, (std::vector<std::string>{"id", "at", "table", "row_id", "action", "source", "fields", "before",
                                               "after", "erased", "can_put_back", "session"}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry["after"].items()) keys.push_back(key);
  // Unlike the entry itself, whose members have a fixed order of their own, the recorded values
  // are listed by sorted key.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(entry["can_put_back"], true);
  EXPECT_EQ(entry["source"], "typed");

  // White space around the list is accepted. One element that isn't a string, or any text after
  // the closing bracket, rejects the whole list instead of returning part of it.
  EXPECT_EQ(parse_json_string_list(std::string(" [\"a\", \"b\"]\n")), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(parse_json_string_list(std::string("[\"a\", 1]")));
  EXPECT_FALSE(parse_json_string_list(std::string("[\"a\"] x")));
  EXPECT_FALSE(parse_json_object(std::string("[1]")));
  EXPECT_EQ(json_integer_member(Json::parse(R"({"a": 5})"), "a"), 5);
  // None of these counts as an integer: 5.0 and 5e1 are parsed as floating point, "5" is a string,
  // and the last number is one above the largest int64_t.
  for (const char* text : {R"({"a": 5.0})", R"({"a": 5e1})", R"({"a": "5"})", R"({"a": 9223372036854775808})"}) {
    EXPECT_FALSE(json_integer_member(Json::parse(text), "a")) << text;
  }
}

TEST_F(HistoryTest, CanPutBackRule) {
  // One row of the rule: the table, the action and the changed fields together decide whether an
  // entry can be reversed.
  struct Case {
    const char* table;
    const char* action;
    std::vector<std::string> fields;
    bool expected;
  };
  // The answer depends on the fields as well as the table: a note's body can go back but its title
  // can't, and a session's attendance can but its deleted_at can't. Deleted e-mail addresses and
  // emergency contacts can return, while a deleted note can't be put back this way.
  const Case cases[] = {
      {"notes", "update", {"body", "updated_at"}, true},
      {"notes", "update", {"title"}, false},
      {"notes", "delete", {}, false},
      {"sessions", "update", {"attendance"}, true},
      {"sessions", "update", {"deleted_at"}, false},
      {"contacts", "update", {"fee_currency"}, true},
      {"contacts", "update", {"deleted_at", "source"}, false},
      {"contact_emails", "delete", {}, true},
      {"contact_emails", "update", {"email"}, false},
      {"emergency_contacts", "update", {"phone"}, true},
      {"emergency_contacts", "delete", {}, true},
      {"emergency_contacts", "insert", {}, false},
      {"labels", "update", {"name"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(can_put_back(c.table, c.action, c.fields), c.expected) << c.table << c.action;
}

TEST_F(HistoryTest, ClientAndSessionHistory) {
  const int64_t ann = client("Ann");
  const int64_t bob = client("Bob");
  const int64_t session = new_session(ann);
  // A change of length is logged for the session but is left out of the clients' histories, unlike
  // the change of start time on the next line.
  ok("update_session_field", {{"id", session}, {"field", "duration_minutes"}, {"value", "45"}});
  ok("update_session_field", {{"id", session}, {"field", "starts_at"}, {"value", "2026-01-01T10:00:00.000Z"}});
  ok("set_attendee", {{"sessionId", session}, {"contactId", bob}, {"on", true}});
  Json page = ok("client_history", {{"id", bob}});
  // The session's insert and move, and Bob's attendance; not the length.
  EXPECT_EQ(tables_of(page), (std::vector<std::string>{"session_attendees", "sessions", "sessions", "contacts"}));
  // In a client's history an entry about a session carries that session, along with whether it is
  // in the bin.
  EXPECT_EQ(page["entries"][0]["session"]["id"], session);
  EXPECT_EQ(page["entries"][0]["session"]["in_bin"], false);
  page = ok("client_history", {{"id", ann}});
  // Ann's own attendance was recorded as the session was created and isn't listed here. Her page
  // shows the session's insert, its move and her own insert.
  EXPECT_EQ(tables_of(page), (std::vector<std::string>{"sessions", "sessions", "contacts"}));

  ok("set_attendee", {{"sessionId", session}, {"contactId", bob}, {"on", false}});
  page = ok("client_history", {{"id", bob}});
  // Once Bob is taken off, the session's own entries leave his history, but both attendance
  // changes stay because those rows name him.
  EXPECT_EQ(tables_of(page), (std::vector<std::string>{"session_attendees", "session_attendees", "contacts"}));

  page = ok("session_history", {{"id", session}});
  // Read from the end: the session's insert, Ann's attendance, the note, the length, the move,
  // then Bob put on and taken off. The session's own page includes the length, which client pages
  // omit.
  EXPECT_EQ(tables_of(page), (std::vector<std::string>{"session_attendees", "session_attendees", "sessions",
                                                       "sessions", "notes", "session_attendees", "sessions"}));
  // The reader is already looking at this session, so its entries don't name it again.
  for (const Json& e : page["entries"]) EXPECT_TRUE(e["session"].is_null());
}

TEST_F(HistoryTest, ActivityKinds) {
  const int64_t ann = client("Ann");
  ok("create_label", {{"name", "Online"}, {"appliesTo", "session"}});
  const int64_t session = new_session(ann);
  const int64_t note = note_of(session);
  // Saving a draft leaves no entry in the log. The commit that follows writes the note update
  // expected below.
  ok("save_note_draft", {{"id", note}, {"body", "text"}});
  ok("commit_note", {{"id", note}});

  // An unknown kind is ignored beside a known one. Alone it matches nothing, which differs from an
  // empty list: that applies no filter at all.
  Json page = ok("activity", {{"kinds", {"labels", "nonsense"}}});
  EXPECT_EQ(tables_of(page), (std::vector<std::string>{"labels"}));
  EXPECT_EQ(page["entries"][0]["kind"], "labels");
  EXPECT_EQ(ok("activity", {{"kinds", {"nonsense"}}}), Json::parse(R"({"entries":[],"more":false})"));

  page = ok("activity", {{"kinds", Json::array()}});
  // The empty note's insert is left out; its update with text is there.
  EXPECT_EQ(tables_of(page),
            (std::vector<std::string>{"notes", "session_attendees", "sessions", "labels", "contacts"}));
  const Json& notes = page["entries"][0];
  EXPECT_EQ(notes["kind"], "notes");
  // A note written in a session is described by the session and the people in it, so its client
  // member stays null. A contact entry is the reverse, with a client and an empty people list.
  EXPECT_EQ(notes["session"]["id"], session);
  EXPECT_EQ(notes["people"][0]["id"], ann);
  EXPECT_TRUE(notes["client"].is_null());
  const Json& contact = page["entries"][4];
  EXPECT_EQ(contact["client"], Json::parse(R"({"id":)" + q(ann) + R"(,"first_name":"Ann","last_name":null,"in_bin":false})"));
  EXPECT_EQ(contact["people"], Json::array());

  // Sample entries that were erased never show; other erased entries do.
  db().sample = true;
  // Inserted directly while the sample flag is set. The flag is turned off again before the
  // erasure and the commands after it, so they run as ordinary changes.
  auto sample_client = insert_client(db(), std::string("Sample"), std::nullopt);
  db().sample = false;
  ASSERT_TRUE(sample_client.has_value());
  ASSERT_TRUE(erase_record(db(), "contacts", *sample_client, "sample").has_value());
  ok("bin_client", {{"id", ann}, {"restore", false}});
  ok("erase_from_bin", {{"kind", "client"}, {"id", ann}});
  page = ok("activity", {{"kinds", {"clients"}}});
  for (const Json& e : page["entries"]) EXPECT_NE(e["row_id"], *sample_client);
  ASSERT_EQ(page["entries"].size(), 3u);  // Ann's insert, binning and erasure
  // The newest entry is the erasure itself. It is marked erased, its earlier values are null and
  // it can't be put back, since there is nothing left to restore from.
  EXPECT_EQ(page["entries"][0]["erased"], true);
  EXPECT_EQ(page["entries"][0]["can_put_back"], false);
  EXPECT_TRUE(page["entries"][0]["before"].is_null());
}

TEST_F(HistoryTest, PuttingBack) {
  const int64_t ann = client("Ann");
  set_field(ann, "city", "Leeds");
  set_field(ann, "city", "York");
  // This entry records Leeds becoming York, so putting it back writes Leeds, the value it holds as
  // before.
  const int64_t change = last_change("contacts", "update");
  EXPECT_EQ(ok("put_back", {{"changeId", change}}), Json(nullptr));
  EXPECT_EQ(text("SELECT city FROM contacts WHERE id = " + q(ann)), "Leeds");
  // Putting the same change back twice is accepted: the city is already Leeds, so the second call
  // leaves it as it is.
  EXPECT_EQ(ok("put_back", {{"changeId", change}}), Json(nullptr));
  EXPECT_EQ(text("SELECT city FROM contacts WHERE id = " + q(ann)), "Leeds");

  // A value that looks like SQL is only ever a bound value.
  set_field(ann, "city", "x'); DROP TABLE notes; --");
  // Overwriting the odd string makes it the before value of the newest update, so the put-back has
  // to carry it from the log into the contacts table.
  set_field(ann, "city", "Bath");
  ok("put_back", {{"changeId", last_change("contacts", "update")}});
  EXPECT_EQ(text("SELECT city FROM contacts WHERE id = " + q(ann)), "x'); DROP TABLE notes; --");

  // A removed e-mail address comes back as primary when none is left.
  const int64_t email = ok("add_email", {{"contactId", ann}, {"email", "ann@example.org"}}).get<int64_t>();
  const int64_t other = ok("add_email", {{"contactId", ann}, {"email", "a2@example.org"}}).get<int64_t>();
  ok("remove_email", {{"id", other}});
  // Read now because two more addresses are deleted below, after which last_change would give a
  // later entry.
  const int64_t removed_other = last_change("contact_emails", "delete");
  ok("put_back", {{"changeId", removed_other}});
  // Ann's first address is still there, so the returning one doesn't become primary.
  EXPECT_EQ(count("SELECT is_primary FROM contact_emails WHERE email = 'a2@example.org'"), 0);
  ok("remove_email", {{"id", email}});
  // The row is looked up by address again, since the put-back inserted it anew and the id held in
  // other may no longer apply.
  ok("remove_email", {{"id", count("SELECT id FROM contact_emails WHERE email = 'a2@example.org'")}});
  ok("put_back", {{"changeId", removed_other}});
  EXPECT_EQ(count("SELECT is_primary FROM contact_emails WHERE email = 'a2@example.org'"), 1);
  ok("put_back", {{"changeId", removed_other}});  // already there: nothing inserted
  EXPECT_EQ(count("SELECT count(*) FROM contact_emails"), 1);

  // A note version, and a note body put back.
  const int64_t note = note_of(new_session(ann));
  ok("save_note_draft", {{"id", note}, {"body", "one"}});
  ok("commit_note", {{"id", note}});
  const int64_t version_one = last_change("notes", "update");
  ok("save_note_draft", {{"id", note}, {"body", "two"}});
  ok("commit_note", {{"id", note}});
  ok("save_note_draft", {{"id", note}, {"body", "pending draft"}});
  // Restoring a version writes the body the entry led to, here "one". The pending draft is
  // committed to the log first, so it appears there exactly once and isn't lost.
  ok("restore_note_version", {{"changeId", version_one}});
  EXPECT_EQ(ok("note", {{"id", note}})["body"], "one");
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE table_name = 'notes' AND after LIKE '%pending draft%'"), 1);
  // The same entry now gives the opposite result: put_back writes the value from before the
  // change, which is the empty body the note began with.
  ok("put_back", {{"changeId", version_one}});
  EXPECT_EQ(ok("note", {{"id", note}})["body"], "");
  // The lowest notes id is the note's insert, which counts as a version too, with an empty body.
  ok("restore_note_version", {{"changeId", count("SELECT min(id) FROM change_log WHERE table_name = 'notes'")}});
  EXPECT_EQ(ok("note", {{"id", note}})["body"], "");

  // An unknown id and an entry of the wrong sort give different messages, and the two commands
  // have their own wording for each. The id in change belongs to a contacts entry, so it can't be
  // a note version.
  EXPECT_EQ(error("put_back", {{"changeId", 99999}}), translate("db.changeMissing"));
  EXPECT_EQ(error("put_back", {{"changeId", last_change("contacts", "insert")}}), translate("db.cantPutBack"));
  EXPECT_EQ(error("restore_note_version", {{"changeId", 99999}}), translate("db.versionMissing"));
  EXPECT_EQ(error("restore_note_version", {{"changeId", change}}), translate("db.notNoteVersion"));
}

TEST_F(HistoryTest, PuttingBackEmergencyContacts) {
  const int64_t ann = client("Ann");
  const int64_t contact = ok("add_emergency_contact", {{"contactId", ann}}).get<int64_t>();
  ok("update_emergency_contact", {{"id", contact}, {"field", "name"}, {"value", "Sam"}});
  ok("update_emergency_contact", {{"id", contact}, {"field", "name"}, {"value", "Sue"}});
  const int64_t renamed = last_change("emergency_contacts", "update");
  ok("remove_emergency_contact", {{"id", contact}});
  const int64_t removed = last_change("emergency_contacts", "delete");
  // Reversing a rename needs the row to exist, so the deletion has to be put back before an update
  // can be.
  EXPECT_EQ(error("put_back", {{"changeId", renamed}}), translate("db.itemGone"));
  ok("put_back", {{"changeId", removed}});
  // The row returns with the name it held when removed, the later of the two.
  EXPECT_EQ(text("SELECT name FROM emergency_contacts"), "Sue");
  EXPECT_EQ(count("SELECT count(*) FROM emergency_contacts"), 1);

  // The client has gone for good: the contact can't come back.
  ok("bin_client", {{"id", ann}, {"restore", false}});
  ok("erase_from_bin", {{"kind", "client"}, {"id", ann}});
  // The same entry was put back a moment ago. Erasing the client is what changes the answer, and
  // the message is the one for entries that can't be reversed.
  EXPECT_EQ(error("put_back", {{"changeId", removed}}), translate("db.cantPutBack"));
}

TEST_F(HistoryTest, TheBin) {
  EXPECT_EQ(ok("bin"), Json::parse(R"({"days":30,"clients":[],"sessions":[],"notes":[]})"));
  const int64_t ann = client("Ann");
  const int64_t bob = client("Bob");
  const int64_t solo1 = new_session(ann);
  const int64_t solo2 = new_session(ann);
  const int64_t shared = new_session(ann);
  // Bob's attendance makes this session shared, so it must survive when Ann is erased.
  ok("set_attendee", {{"sessionId", shared}, {"contactId", bob}, {"on", true}});
  ok("bin_session", {{"id", solo1}, {"restore", false}});
  ok("bin_session", {{"id", solo2}, {"restore", false}});
  const int64_t bob_note = ok("create_general_note", {{"client", bob}}).get<int64_t>();
  ok("bin_note", {{"id", bob_note}, {"restore", false}});
  const int64_t ann_note = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  ok("bin_note", {{"id", ann_note}, {"restore", false}});
  exec("INSERT INTO notes (body, deleted_at) VALUES ('loose', '2024-01-01T00:00:00.000Z')");
  // Binned after her sessions and note: the two sessions stay listed in their own right, but her
  // note drops out of the notes.
  ok("bin_client", {{"id", ann}, {"restore", false}});

  Json bin = ok("bin");
  ASSERT_EQ(bin["clients"].size(), 1u);
  // Counts the sessions Ann attended alone, which would go with her; the shared one isn't
  // included.
  EXPECT_EQ(bin["clients"][0]["solo_sessions"], 2);
  EXPECT_EQ(bin["sessions"].size(), 2u);
  EXPECT_EQ(bin["sessions"][0]["people"][0]["id"], ann);
  ASSERT_EQ(bin["notes"].size(), 2u);  // Bob's note and the loose one; not Ann's
  EXPECT_EQ(bin["notes"][0]["client"]["id"], bob);
  EXPECT_EQ(bin["notes"][0]["client"]["in_bin"], false);
  EXPECT_EQ(bin["notes"][1]["client"].is_null(), true);

  // The kind is checked before the prompt, so a wrong kind is refused without asking. Whether the
  // record is in the bin is checked after it, which is why the next refusal has used one prompt.
  EXPECT_EQ(error("erase_from_bin", {{"kind", "label"}, {"id", 1}}), translate("app.eraseKinds"));
  EXPECT_TRUE(prompt.asked().empty());
  EXPECT_EQ(error("erase_from_bin", {{"kind", "session"}, {"id", shared}}), translate("db.onlyBinErase"));
  EXPECT_EQ(prompt.asked().size(), 1u);
  EXPECT_EQ(prompt.asked()[0], translate("touchId.erase"));
  // A cancelled prompt has to fail the command and leave Ann in place, so that the erasure below
  // still has something to act on.
  prompt.enqueue(Json::array({"cancel"}));
  EXPECT_FALSE(error("erase_from_bin", {{"kind", "client"}, {"id", ann}}).empty());
  EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE id = " + q(ann)), 1);

  // Ann and her two solo sessions already make three. The test sets a lower bound and leaves the
  // exact total open.
  EXPECT_GE(ok("erase_from_bin", {{"kind", "client"}, {"id", ann}}).get<int64_t>(), 3);
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 1);
  // count reads a single integer here, not a tally: the one contact still attending the shared
  // session must be Bob.
  EXPECT_EQ(count("SELECT contact_id FROM session_attendees WHERE session_id = " + q(shared)), bob);

  // Days.
  EXPECT_EQ(ok("bin_days"), 30);
  // The range is 7 to 365 days with both ends allowed, so 6 and 366 are the nearest refused
  // values.
  for (int64_t days : {6, 366, 0}) EXPECT_EQ(error("set_bin_days", {{"days", days}}), translate("db.binRange"));
  for (int64_t days : {7, 365}) {
    ok("set_bin_days", {{"days", days}});
    EXPECT_EQ(ok("bin_days"), days);
  }
}

TEST_F(HistoryTest, ErasedWordsAreGoneFromSearchAndTheFile) {
  namespace fs = std::filesystem;
  const int64_t ann = client("Ann");
  const int64_t note = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  // The scan reads every page of the database file, so this word must not turn up in any other
  // stored text.
  const std::string word = "Quixotically";
  ok("save_note_draft", {{"id", note}, {"body", word + " first"}});
  ok("commit_note", {{"id", note}});
  ok("save_note_draft", {{"id", note}, {"body", word + " second"}});
  ok("commit_note", {{"id", note}});
  // Shows that the search finds the note beforehand; without this, the empty result after the
  // erasure would prove nothing.
  EXPECT_EQ(ok("search", {{"query", word}})["notes"].size(), 1u);
  ok("bin_note", {{"id", note}, {"restore", false}});

  // The files as they are before the erasure, to show the scan below finds
  // the word where it is stored.
  const fs::path live = dir.file("orrimel.db");
  const fs::path before = dir.file("before");
  fs::create_directory(before);
  // Recent commits may still be in the write-ahead log, so it is copied with the main file when it
  // exists. The copies keep their file names, so the two still belong together.
  for (const char* suffix : {"", "-wal"}) {
    fs::path from = live;
    from += suffix;
    if (fs::exists(from)) fs::copy_file(from, before / from.filename());
  }

  ok("erase_from_bin", {{"kind", "note"}, {"id", note}});
  EXPECT_EQ(ok("search", {{"query", word}})["notes"], Json::array());
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE instr(coalesce(before, '') || coalesce(after, ''), '" +
                  word + "') > 0"),
            0);
  // The note's insert, two commits, the binning and the erasure make five. The saved drafts add no
  // entries.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE table_name = 'notes' AND erased = 1"), 5);

  EXPECT_NE(test::decrypted_pages(before / live.filename()).find(word), std::string::npos);
  EXPECT_EQ(test::decrypted_pages(live).find(word), std::string::npos);
  fs::path wal = live;
  wal += "-wal";
  // The log must be absent or empty, because old pages left in it could still hold the erased
  // word.
  EXPECT_EQ(fs::exists(wal) ? fs::file_size(wal) : 0u, 0u);
}

TEST_F(HistoryTest, RetentionReview) {
  struct Case {
    std::optional<std::string> months, years;
    int64_t expected;
  };
  // Months win over years whenever they are set, even if unusable: "0" with "2" years gives 84,
  // not 24. Years count only when months are absent, so "2" gives 24, while "40" would be 480
  // months, above the limit of 360, and falls back to 84.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 84}, {std::nullopt, "7", 84},   {std::nullopt, "40", 84},
      {std::nullopt, "2", 24},          {"24", "2", 24},            {"0", "2", 84},
      {"361", std::nullopt, 84},        {"", "2", 84},              {"two", std::nullopt, 84},
      {"+12", std::nullopt, 12},        {"360", std::nullopt, 360}, {"1", std::nullopt, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(retention_months_from(c.months, c.years), c.expected);
  EXPECT_EQ(ok("retention_months"), 84);
  for (int64_t months : {0, 361}) {
    EXPECT_EQ(error("set_retention_months", {{"months", months}}), translate("db.retentionRange"));
  }
  ok("set_retention_months", {{"months", 24}});
  EXPECT_EQ(ok("retention_months"), 24);

  const int64_t old = client("Old");
  // The creation date is moved back in SQL because a client made by the command is new. Eight
  // years is 96 months, well past the 24 set above.
  exec("UPDATE contacts SET created_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-8 years') WHERE id = " + q(old));
  const int64_t recent = client("Recent");
  exec("UPDATE contacts SET created_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-8 years') WHERE id = " + q(recent));
  // This client is just as old, but the new session keeps it off the review.
  new_session(recent);
  Json review = ok("retention_review");
  ASSERT_EQ(review["clients"].size(), 1u);
  EXPECT_EQ(review["months"], 24);
  EXPECT_EQ(review["clients"][0]["id"], old);
  // With no session to go by, the age of the client record alone puts it on the list.
  EXPECT_TRUE(review["clients"][0]["last_session_at"].is_null());
  EXPECT_EQ(review["clients"][0]["session_count"], 0);
  EXPECT_EQ(review["clients"][0]["sample"], false);

  // Both ids are sent but the answer is 1, because a client that isn't due for review is skipped
  // instead of failing the call.
  EXPECT_EQ(ok("keep_for_a_year", {{"ids", {old, recent}}}), 1);
  review = ok("retention_review");
  EXPECT_EQ(review["clients"], Json::array());
  ASSERT_EQ(review["kept"].size(), 1u);
  EXPECT_EQ(review["kept"][0]["id"], old);
  EXPECT_EQ(text("SELECT DISTINCT source FROM change_log WHERE id = (SELECT max(id) FROM change_log)"), "retention");
  // Ends the year's grace, so the client is listed as due again. An unknown id is accepted and
  // changes nothing.
  ok("stop_keeping", {{"id", old}});
  ok("stop_keeping", {{"id", 999}});
  EXPECT_EQ(ok("retention_review")["clients"].size(), 1u);

  EXPECT_EQ(ok("bin_for_retention", {{"ids", {recent}}}), 0);
  // The repeated id counts once and the unknown one is passed over, so three ids bin one client.
  EXPECT_EQ(ok("bin_for_retention", {{"ids", {old, old, 99}}}), 1);
  EXPECT_EQ(ok("bin_for_retention", {{"ids", Json::array()}}), 0);
  EXPECT_EQ(ok("retention_review")["clients"], Json::array());
}

}  // namespace
}  // namespace orrimel
