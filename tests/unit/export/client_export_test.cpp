// The export record: client_export and export_document through
// dispatch_command on an unlocked test database, and the comma-joined id
// reader the session rows use.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "db/db.h"
#include "records/executor_labels.h"
#include "export/export_log.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// Returns the keys in the order the object iterates them. Comparing the result with a vector
// therefore checks the order of an answer's members as well as their names.
std::vector<std::string> members(const Json& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

// Helpers that build clients, sessions and notes through the same commands the app dispatches.
// Tests turn to raw SQL only for states they need to set exactly, such as creation times, a second
// note on a session or a deleted row.
class ClientExportTest : public test::RecordsTest {
 protected:
  int64_t client(const char* first, const char* last = "Smith") {
    return ok("create_client", {{"firstName", first}, {"lastName", last}}).get<int64_t>();
  }
  // Sets the start in a second command, after the session exists. Ids therefore follow the order
  // of the calls while the starts can be in any order, which lets a test tell sorting by start
  // from sorting by id.
  int64_t session_at(int64_t contact, const std::string& starts_at) {
    const int64_t id = ok("create_session", {{"contactId", contact}}).get<int64_t>();
    ok("update_session_field", {{"id", id}, {"field", "starts_at"}, {"value", starts_at}});
    return id;
  }
  // The session's first note, made by the session command.
  int64_t note_of(int64_t session) { return ok("session", {{"id", session}})["note"]["id"].get<int64_t>(); }
  // Saves and commits in one go, so the body is in the notes table and no draft is pending when
  // the test goes on to edit or bin the note by SQL.
  void write_note(int64_t note, const std::string& body) {
    ok("save_note_draft", {{"id", note}, {"body", body}});
    ok("commit_note", {{"id", note}});
  }
  Json record(int64_t id) { return ok("client_export", {{"id", id}}); }
  // Logs an export by calling write_export_log directly, not through a command. A failed write is
  // recorded as a test failure but doesn't stop the test: the caller gets a default ExportEntry.
  // The error is only read when the expectation fails, so a good entry never reaches error().
  ExportEntry log(int64_t contact, const std::string& reason, const std::string& document = "") {
    ExportForm form;
    form.reason = reason;
    form.requested_by = "The client";
    form.recipient = "The client";
    form.document = document;
    auto entry = write_export_log(db(), contact, form, {});
    EXPECT_TRUE(entry) << entry.error();
    return entry.value_or(ExportEntry{});
  }
  // Turns an id into text, for splicing into SQL and JSON literals.
  std::string q(int64_t id) { return std::to_string(id); }
};

// The client member must equal the whole answer of the client command, with an email added so that
// there is more than a name to compare. The four lists must be present as empty arrays, not null
// or left out.
TEST_F(ClientExportTest, AClientWithNothingElseAnswersEmptyListsAndTheClientRecord) {
  const int64_t ann = client("Ann");
  ok("add_email", {{"contactId", ann}, {"email", "ann@example.org"}});
  Json answer = record(ann);
  EXPECT_EQ(members(answer), (std::vector<std::string>{"client", "sessions", "other_notes", "timeline", "exports"}));
  EXPECT_EQ(answer["client"], ok("client", {{"id", ann}}));
  for (const char* list : {"sessions", "other_notes", "timeline", "exports"}) {
    EXPECT_EQ(answer[list], Json::array()) << list;
  }
}

// The latest session is created first, so sorting by id alone would give later, first, tie. The
// expected order is first, tie, later: by start, then by id for the two that share a start.
TEST_F(ClientExportTest, SessionsInStartOrderWithTheirNotesLabelsAndOtherPeople) {
  const int64_t ann = client("Ann");
  const int64_t zed = client("zed", "Other");
  const int64_t bea = client("Bea", "Binned");
  const int64_t label = ok("create_label", {{"name", "Couples"}, {"appliesTo", "session"}})["id"].get<int64_t>();

  // Two sessions at the same start: the id decides.
  const int64_t later = session_at(ann, "2026-03-02T10:00:00.000Z");
  const int64_t first = session_at(ann, "2026-03-01T10:00:00.000Z");
  const int64_t tie = session_at(ann, "2026-03-01T10:00:00.000Z");
  // A shared session: both others listed, the binned one too, never Ann.
  ok("set_attendee", {{"sessionId", later}, {"contactId", zed}, {"on", true}});
  // Bea is put on after zed and has the higher id, yet is expected first in the others list, so
  // that list follows neither the ids nor the order of attending.
  ok("set_attendee", {{"sessionId", later}, {"contactId", bea}, {"on", true}});
  ok("bin_client", {{"id", bea}, {"restore", false}});
  ok("set_session_label", {{"sessionId", later}, {"labelId", label}, {"on", true}});
  // Two live notes: both bodies, one empty line apart; the title is the
  // lower id's, even when that one is null and the other has one.
  write_note(note_of(first), "First words");
  // The second note is inserted directly and gets a higher id than the one the session command
  // made. That first note has no title, so the expected note_title is null even though this row
  // has one.
  exec("INSERT INTO notes (session_id, title, body) VALUES (" + q(first) + ", 'Second title', 'More words')");
  // The only note in the bin: no text, no title.
  const int64_t tie_note = note_of(tie);
  // Title and body are both written before the note goes in the bin, so the checks below show that
  // binned content is held back and not merely that nothing was there.
  ok("set_note_title", {{"id", tie_note}, {"title", "Binned title"}});
  write_note(tie_note, "Binned words");
  exec("UPDATE notes SET deleted_at = '2026-03-05T00:00:00.000Z' WHERE id = " + q(tie_note));
  // A session in the bin, and one Ann doesn't attend: not listed.
  ok("bin_session", {{"id", session_at(ann, "2026-01-01T10:00:00.000Z")}, {"restore", false}});
  // Both unwanted sessions start in January, before every listed one. If either got through it
  // would take index 0 and shift the rest, besides breaking the size check.
  session_at(zed, "2026-01-02T10:00:00.000Z");

  Json sessions = record(ann)["sessions"];
  // A fatal check, because the lines below index up to sessions[2] and mean nothing with fewer
  // entries.
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(members(sessions[0]), (std::vector<std::string>{"id", "starts_at", "duration_minutes", "attendance",
                                                            "label_ids", "others", "note_title", "note"}));
  EXPECT_EQ(sessions[0]["id"], first);
  EXPECT_EQ(sessions[1]["id"], tie);
  EXPECT_EQ(sessions[2]["id"], later);

  EXPECT_EQ(sessions[0]["starts_at"], "2026-03-01T10:00:00.000Z");
  // Nothing in this test has set the length or the attendance yet, so 60 and "attended" are what a
  // session made by create_session starts with.
  EXPECT_EQ(sessions[0]["duration_minutes"], 60);
  EXPECT_EQ(sessions[0]["attendance"], "attended");
  EXPECT_EQ(sessions[0]["note"], "First words\n\nMore words");
  EXPECT_TRUE(sessions[0]["note_title"].is_null());
  EXPECT_EQ(sessions[0]["label_ids"], Json::array());
  EXPECT_EQ(sessions[0]["others"], Json::array());

  EXPECT_EQ(sessions[1]["note"], "");
  EXPECT_TRUE(sessions[1]["note_title"].is_null());

  EXPECT_EQ(sessions[2]["label_ids"], Json::array({label}));
  // Compares whole objects, so each person must carry exactly an id, a first name and a last name.
  // Ann, whose record this is, must not appear among the others.
  EXPECT_EQ(sessions[2]["others"], Json::parse(R"([{"id":)" + q(bea) +
                                               R"(,"first_name":"Bea","last_name":"Binned"},{"id":)" + q(zed) +
                                               R"(,"first_name":"zed","last_name":"Other"}])"));
  EXPECT_EQ(sessions[2]["note"], "");

  // Null length and attendance stay null.
  ok("update_session_field", {{"id", first}, {"field", "duration_minutes"}, {"value", nullptr}});
  // Null is a real stored value here. The export must pass it on and not fall back to the 60 and
  // "attended" seen above.
  ok("update_session_field", {{"id", first}, {"field", "attendance"}, {"value", nullptr}});
  sessions = record(ann)["sessions"];
  EXPECT_TRUE(sessions[0]["duration_minutes"].is_null());
  EXPECT_TRUE(sessions[0]["attendance"].is_null());
}

// Covers both kinds of note, one on a session and one general, each with a saved draft that the
// test itself never commits.
TEST_F(ClientExportTest, APendingDraftIsCommittedBeforeTheRecordIsRead) {
  const int64_t ann = client("Ann");
  const int64_t session = session_at(ann, "2026-03-01T10:00:00.000Z");
  const int64_t general = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  ok("save_note_draft", {{"id", note_of(session)}, {"body", "Typed just now"}});
  ok("save_note_draft", {{"id", general}, {"body", "A general draft"}});

  // This call does the committing, so it has to come before the two table checks. They show that
  // the drafts are gone and that the text has moved into the notes table, not just into the
  // answer.
  Json answer = record(ann);
  EXPECT_EQ(answer["sessions"][0]["note"], "Typed just now");
  EXPECT_EQ(answer["other_notes"][0]["body"], "A general draft");
  EXPECT_EQ(count("SELECT count(*) FROM note_drafts"), 0);
  EXPECT_EQ(text("SELECT body FROM notes WHERE id = " + q(general)), "A general draft");
}

// Rows go in by SQL so that their times can be chosen. The oldest note is inserted second, and the
// two notes that share a time are expected in the order they were inserted.
TEST_F(ClientExportTest, GeneralNotesAndTimelineOldestFirst) {
  const int64_t ann = client("Ann");
  const int64_t bob = client("Bob");
  exec("INSERT INTO notes (contact_id, title, body, created_at) VALUES "
       "(" + q(ann) + ", 'Later', 'b', '2026-02-02T00:00:00.000Z'), "
       "(" + q(ann) + ", NULL, 'a', '2026-02-01T00:00:00.000Z'), "
       "(" + q(ann) + ", 'Tie', 'c', '2026-02-02T00:00:00.000Z'), "
       "(" + q(bob) + ", 'Not hers', 'x', '2026-01-01T00:00:00.000Z')");
  // Dated before all of Ann's live notes, as Bob's note is too, so either would lead the list if
  // it weren't filtered out.
  exec("INSERT INTO notes (contact_id, title, body, created_at, deleted_at) VALUES "
       "(" + q(ann) + ", 'Binned', 'y', '2026-01-01T00:00:00.000Z', '2026-01-03T00:00:00.000Z')");
  // Inserted newest first, so insertion order can't pass for date order. The type column is
  // expected under the name kind in the answer.
  exec("INSERT INTO timeline (contact_id, occurred_at, type, summary, detail) VALUES "
       "(" + q(ann) + ", '2025-05-02', 'email', 'Wrote back', NULL), "
       "(" + q(ann) + ", '2025-05-01', 'call', NULL, 'Asked about times'), "
       "(" + q(bob) + ", '2025-05-01', 'call', 'Not hers', NULL)");

  Json answer = record(ann);
  EXPECT_EQ(answer["other_notes"], Json::parse(R"([
    {"created_at": "2026-02-01T00:00:00.000Z", "title": null, "body": "a"},
    {"created_at": "2026-02-02T00:00:00.000Z", "title": "Later", "body": "b"},
    {"created_at": "2026-02-02T00:00:00.000Z", "title": "Tie", "body": "c"}])"));
  EXPECT_EQ(members(answer["other_notes"][0]), (std::vector<std::string>{"created_at", "title", "body"}));
  EXPECT_EQ(answer["timeline"], Json::parse(R"([
    {"occurred_at": "2025-05-01", "kind": "call", "summary": null, "detail": "Asked about times"},
    {"occurred_at": "2025-05-02", "kind": "email", "summary": "Wrote back", "detail": null}])"));
  EXPECT_EQ(members(answer["timeline"][0]), (std::vector<std::string>{"occurred_at", "kind", "summary", "detail"}));
}

// The exports list is checked first, then export_document for each stored, unstored and unknown
// id. Only a and b have their times overwritten; c keeps the time it was logged with, which has to
// be later than theirs for c to come first.
TEST_F(ClientExportTest, EarlierExportsNewestFirstAndTheirStoredDocuments) {
  const int64_t ann = client("Ann");
  const ExportEntry a = log(ann, "Subject access request", "<article>A</article>");
  const ExportEntry b = log(ann, "Referral", " \n\t ");
  const ExportEntry c = log(ann, "Court");
  // Same time for a and b: the higher id first.
  exec("UPDATE exports SET exported_at = '2026-01-01T00:00:00.000Z' WHERE id IN (" + q(a.id) + ", " + q(b.id) + ")");

  Json exports = record(ann)["exports"];
  ASSERT_EQ(exports.size(), 3u);
  // The list carries no document. The stored copy is fetched separately, by export id, through
  // export_document.
  EXPECT_EQ(members(exports[0]), (std::vector<std::string>{"id", "exported_at", "reason", "requested_by", "recipient"}));
  EXPECT_EQ(exports[0]["id"], c.id);
  EXPECT_EQ(exports[0]["exported_at"], c.exported_at);
  EXPECT_EQ(exports[1]["id"], b.id);
  EXPECT_EQ(exports[2]["id"], a.id);
  EXPECT_EQ(exports[2]["reason"], "Subject access request");

  // An answer of null covers every way of having no stored copy. An unknown export id is one of
  // them, and is not an error.
  struct Case {
    int64_t id;
    Json answer;
  } cases[] = {
      {a.id, "<article>A</article>"},  // stored as sent
      {b.id, nullptr},                 // white space only: no stored copy
      {c.id, nullptr},                 // empty document
      {999999, nullptr},               // no such export
  };
  for (const Case& each : cases) {
    EXPECT_EQ(ok("export_document", {{"exportId", each.id}}), each.answer) << each.id;
  }
  // An export logged before stored copies existed: no row, null.
  exec("DELETE FROM export_documents");
  // The same id answered its document a moment ago. Only the export_documents row is gone, and the
  // command must still succeed.
  EXPECT_EQ(ok("export_document", {{"exportId", a.id}}), Json(nullptr));
}

TEST_F(ClientExportTest, RefusalsAnswerTheirTextsAndWriteNothing) {
  const int64_t ann = client("Ann");
  const int64_t binned = client("Bea");
  ok("bin_client", {{"id", binned}, {"restore", false}});
  // Counted after the setup, so that the setup's own writes don't hide or imitate a write by a
  // refused command.
  const int64_t entries = change_log_entries();

  // A binned client and an unknown id get the same text. Argument errors name the key and the
  // command, and the string "1" is refused, not converted to a number.
  struct Case {
    const char* command;
    Json args;
    std::string text;
  } cases[] = {
      {"client_export", {{"id", binned}}, translate("db.clientGoneBin")},
      {"client_export", {{"id", 424242}}, translate("db.clientGoneBin")},
      {"client_export", Json::object(), "invalid args `id` for command `client_export`: command client_export missing required key id"},
      {"client_export", {{"id", "1"}}, "invalid args `id` for command `client_export`: invalid type: string \"1\", expected i64"},
      {"export_document", {{"exportId", nullptr}}, "invalid args `exportId` for command `export_document`: invalid type: null, expected i64"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(error(each.command, each.args), each.text) << each.command << " " << each.args.dump();
  }
  EXPECT_EQ(change_log_entries(), entries);


  // Locked: the text of "locked", before anything is read.
  std::unique_ptr<Db> held;
  {
    // Moving the pointer out leaves app.db.db null, which is what the commands see as locked. The
    // inner block releases the mutex before they are dispatched.
    std::lock_guard lock(app.db.mutex);
    held = std::move(app.db.db);
  }
  EXPECT_EQ(error("client_export", {{"id", ann}}), translate("locked"));
  EXPECT_EQ(error("export_document", {{"exportId", 1}}), translate("locked"));
  std::lock_guard lock(app.db.mutex);
  // Gives the database back to the fixture. Left in held, it would be destroyed at the end of this
  // test body, before the fixture's teardown runs.
  app.db.db = std::move(held);
}

// The text is split at commas, and a piece counts only if all of it is a signed decimal that fits
// in 64 bits. Other pieces are skipped without an error, so "9223372036854775808,4" loses its
// first number, one above INT64_MAX, and gives 4. Spaces aren't trimmed, and "1.5" isn't read as
// 1.
TEST(ParseConcatIds, KeepsWholeSignedDecimalsInOrder) {
  struct Case {
    const char* text;
    std::vector<int64_t> ids;
  } cases[] = {
      {"", {}},
      {"3,x,7", {3, 7}},
      {"12", {12}},
      {"+5,-6", {5, -6}},
      {",,1,", {1}},
      {" 1,2 ", {}},
      {"1.5,2e3,0x10", {}},
      {"9223372036854775807,-9223372036854775808", {INT64_MAX, INT64_MIN}},
      {"9223372036854775808,4", {4}},
      {"+,-,7", {7}},
  };
  for (const Case& each : cases) {
    // The quotes in the failure message make leading and trailing spaces visible.
    EXPECT_EQ(parse_concat_ids(each.text), each.ids) << "\"" << each.text << "\"";
  }
}

}  // namespace
}  // namespace orrimel
