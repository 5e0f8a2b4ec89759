// Sessions, notes, general notes and search, through dispatch_command on an
// unlocked test database.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "records/search.h"
#include "records/sessions.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

// The tests here follow sessions and notes through commands, then check the replies, the tables
// and the number of change log entries. A note belongs to a session or directly to a client, and
// can move between the two while keeping its id. Typed text waits as a draft, which readers and
// search prefer to the saved body, until a commit writes it to the note and the log. Raw SQL is
// used where a test needs a state the commands don't produce.
class SessionsTest : public test::RecordsTest {
 protected:
  // A missing last name is sent as an explicit null. Both branches are wrapped in Json because the
  // conditional operator needs one common type.
  int64_t client(const char* first, const char* last = nullptr) {
    return ok("create_client", {{"firstName", first}, {"lastName", last ? Json(last) : Json(nullptr)}})
        .get<int64_t>();
  }
  int64_t new_session(int64_t contact) { return ok("create_session", {{"contactId", contact}}).get<int64_t>(); }
  // Takes Json, not a string, so that a test can send null to clear a field. It expects success;
  // field_error is its counterpart for refusals.
  Json field(int64_t id, const char* name, Json value) {
    return ok("update_session_field", {{"id", id}, {"field", name}, {"value", value}});
  }
  std::string field_error(int64_t id, const char* name, Json value) {
    return error("update_session_field", {{"id", id}, {"field", name}, {"value", value}});
  }
  // Not a pure read: opening a session that has no live note creates one and logs it, so take any
  // change log count with that in mind.
  int64_t note_of(int64_t session) { return ok("session", {{"id", session}})["note"]["id"].get<int64_t>(); }
  std::string q(int64_t id) { return std::to_string(id); }
};

// One session is carried through its whole life and each step starts from the state the last one
// left, so the order of the steps matters.
TEST_F(SessionsTest, ASessionsLife) {
  const int64_t ann = client("Ann", "Smith");
  const int64_t bob = client("bob", "Jones");
  const int64_t id = new_session(ann);

  Json record = ok("session", {{"id", id}});
  std::vector<std::string> members;
  // The comparison includes order: the members have to come out in the sequence they were written,
  // not sorted by name.
  for (const auto& [key, value] : record.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "starts_at", "duration_minutes", "attendance", "label_ids",
                                               "attendees", "note"}));
  EXPECT_EQ(record["duration_minutes"], 60);
  EXPECT_EQ(record["attendance"], "attended");
  const std::string start = record["starts_at"];
  // In a time such as 2026-03-01T10:00:00.000Z the minutes sit at offset 14 and the seconds at 17.
  // A new session therefore starts on a whole minute that is a multiple of five.
  EXPECT_EQ(start.size(), 24u);
  EXPECT_EQ(start.substr(17), "00.000Z");
  EXPECT_EQ(std::stoi(start.substr(14, 2)) % 5, 0);
  EXPECT_EQ(record["attendees"], Json::parse(R"([{"id":)" + q(ann) + R"(,"first_name":"Ann","last_name":"Smith"}])"));
  EXPECT_EQ(record["note"]["body"], "");
  EXPECT_EQ(record["note"]["draft"], false);

  // Each field, and an unchanged value writes nothing.
  EXPECT_EQ(field(id, "starts_at", "  2026-03-01T10:00:00.000Z "), Json(nullptr));
  // Text is trimmed and parsed before it is stored, so "+30" becomes the number 30.
  EXPECT_EQ(field(id, "duration_minutes", "+30"), Json(nullptr));
  EXPECT_EQ(field(id, "attendance", " cancelled "), Json(nullptr));
  const int64_t entries = change_log_entries();
  // The comparison is with the stored value, so "30" equals the 30 that was sent as "+30", and
  // neither call adds a log entry.
  field(id, "attendance", "cancelled");
  field(id, "duration_minutes", "30");
  EXPECT_EQ(change_log_entries(), entries);
  record = ok("session", {{"id", id}});
  EXPECT_EQ(record["starts_at"], "2026-03-01T10:00:00.000Z");
  EXPECT_EQ(record["duration_minutes"], 30);
  EXPECT_EQ(record["attendance"], "cancelled");
  // Blank text clears these two fields to null. The start time has no such state and refuses blank
  // text, as the validator cases show.
  field(id, "attendance", "  ");
  field(id, "duration_minutes", "");
  record = ok("session", {{"id", id}});
  EXPECT_TRUE(record["attendance"].is_null());
  EXPECT_TRUE(record["duration_minutes"].is_null());

  // Attendees: ordered by lower-cased first name; never fewer than one.
  EXPECT_EQ(error("set_attendee", {{"sessionId", id}, {"contactId", bob}, {"on", false}}),
            translate("db.sessionNeedsPerson"));
  // Sent twice on purpose: the second call neither fails nor adds a second row.
  ok("set_attendee", {{"sessionId", id}, {"contactId", bob}, {"on", true}});
  ok("set_attendee", {{"sessionId", id}, {"contactId", bob}, {"on", true}});
  record = ok("session", {{"id", id}});
  ASSERT_EQ(record["attendees"].size(), 2u);
  EXPECT_EQ(record["attendees"][0]["id"], ann);
  EXPECT_EQ(record["attendees"][1]["id"], bob);
  // Bob goes to the bin while attending. He still counts towards the minimum of one, which is why
  // Ann can be taken off next.
  ok("bin_client", {{"id", bob}, {"restore", false}});
  ok("set_attendee", {{"sessionId", id}, {"contactId", ann}, {"on", false}});
  record = ok("session", {{"id", id}});
  ASSERT_EQ(record["attendees"].size(), 1u);
  EXPECT_EQ(record["attendees"][0]["id"], bob);  // a binned client still attends
  // Carol is in the bin before she is added. The call succeeds but adds nobody, so being binned
  // prevents joining a session but doesn't end attendance.
  const int64_t carol = client("Carol");
  ok("bin_client", {{"id", carol}, {"restore", false}});
  ok("set_attendee", {{"sessionId", id}, {"contactId", carol}, {"on", true}});
  EXPECT_EQ(ok("session", {{"id", id}})["attendees"].size(), 1u);
  ok("bin_client", {{"id", bob}, {"restore", true}});

  // Labels.
  const int64_t label = ok("create_label", {{"name", "Online"}, {"appliesTo", "session"}})["id"].get<int64_t>();
  ok("set_session_label", {{"sessionId", id}, {"labelId", label}, {"on", true}});
  EXPECT_EQ(ok("session", {{"id", id}})["label_ids"], Json::array({label}));
  Json listed = ok("client_sessions", {{"contactId", bob}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["label_ids"], Json::array({label}));
  // The client whose list was asked for is left out of "others", so a session with Bob alone has
  // none.
  EXPECT_EQ(listed[0]["others"], Json::array());

  // The bin and out again; twice into the bin changes once.
  ok("bin_session", {{"id", id}, {"restore", false}});
  const int64_t binned_entries = change_log_entries();
  ok("bin_session", {{"id", id}, {"restore", false}});
  EXPECT_EQ(change_log_entries(), binned_entries);
  // A binned session can't be opened by its id, and it also drops out of its client's list.
  EXPECT_EQ(error("session", {{"id", id}}), translate("db.sessionGoneBin"));
  EXPECT_EQ(ok("client_sessions", {{"contactId", bob}}), Json::array());
  ok("bin_session", {{"id", id}, {"restore", true}});
  EXPECT_EQ(ok("session", {{"id", id}})["id"], id);

  // A client in the bin and an id that never existed get the same answer.
  EXPECT_EQ(error("create_session", {{"contactId", carol}}), translate("db.clientGone"));
  EXPECT_EQ(error("create_session", {{"contactId", 999}}), translate("db.clientGone"));
}

TEST_F(SessionsTest, FieldValidators) {
  const int64_t id = new_session(client("Ann"));
  struct Case {
    const char* field;
    Json value;
    std::string error;  // empty: accepted
  };
  // Durations run from 1 to 1440 inclusive. The whole text has to be a number, so "30 min" isn't
  // read as 30, and a value too large for an integer gives the ordinary range error. Attendance
  // values and field names are matched with their exact case.
  const Case cases[] = {
      {"attendance", "attended", ""},
      {"attendance", "did_not_attend", ""},
      {"attendance", "Attended", translate("db.attendance")},
      {"attendance", "no", translate("db.attendance")},
      {"duration_minutes", "1440", ""},
      {"duration_minutes", "1", ""},
      {"duration_minutes", "0", translate("db.duration")},
      {"duration_minutes", "1441", translate("db.duration")},
      {"duration_minutes", "30 min", translate("db.duration")},
      {"duration_minutes", "-5", translate("db.duration")},
      {"duration_minutes", "99999999999999999999", translate("db.duration")},
      {"starts_at", "   ", translate("db.sessionNeedsTime")},
      {"starts_at", nullptr, translate("db.sessionNeedsTime")},
      {"notes", "x", "notes isn't a session field."},
      {"Attendance", "attended", "Attendance isn't a session field."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value.dump());
    const int64_t before = change_log_entries();
    if (c.error.empty()) {
      field(id, c.field, c.value);
    } else {
      EXPECT_EQ(field_error(id, c.field, c.value), c.error);
      // A refused value must leave no trace in the change log.
      EXPECT_EQ(change_log_entries(), before);
    }
  }
}

TEST_F(SessionsTest, SessionWithoutLiveNoteGetsOneOnce) {
  const int64_t id = new_session(client("Ann"));
  // Deletes behind the commands' back, leaving a session with no note at all. The count is taken
  // afterwards, so it covers only what opening the session does.
  exec("DELETE FROM notes");
  const int64_t before = change_log_entries();
  const int64_t note = note_of(id);
  EXPECT_EQ(change_log_entries(), before + 1);
  // The second opening finds the note made by the first, so the id is the same and nothing more is
  // logged.
  EXPECT_EQ(note_of(id), note);
  EXPECT_EQ(change_log_entries(), before + 1);
}

TEST_F(SessionsTest, ClientSessionsPreviewAndOthers) {
  const int64_t ann = client("Ann");
  const int64_t zed = client("Zed");
  const int64_t id = new_session(ann);
  ok("set_attendee", {{"sessionId", id}, {"contactId", zed}, {"on", true}});
  ok("bin_client", {{"id", zed}, {"restore", false}});
  // The body is 1,300 characters in 2,600 bytes. The preview's 2,400 bytes are 1,200 whole
  // characters, so the limit counts characters and never splits one. The text exists only as a
  // draft, which shows that previews use drafts.
  std::string body;
  for (int i = 0; i < 1300; ++i) body += "\xc3\xa9";  // é, two bytes each
  ok("save_note_draft", {{"id", note_of(id)}, {"body", body}});
  Json rows = ok("client_sessions", {{"contactId", ann}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["preview"].get<std::string>().size(), 2400u);
  EXPECT_EQ(rows[0]["others"].size(), 1u);  // a binned client is still listed
  EXPECT_EQ(rows[0]["others"][0]["id"], zed);
  // An unknown client gives an empty list, not an error.
  EXPECT_EQ(ok("client_sessions", {{"contactId", 999}}), Json::array());
}

TEST_F(SessionsTest, DaySessionsKeepOnlySessionsWithLiveAttendees) {
  const int64_t ann = client("Ann");
  const int64_t bob = client("Bob");
  const int64_t a = new_session(ann);
  const int64_t b = new_session(bob);
  ok("bin_client", {{"id", bob}, {"restore", false}});
  // The caller supplies the query, with five columns in this order and the two bounds as
  // parameters. Times compare as text, so "0000" and "9999" enclose any ordinary year. The fifth
  // column tells whether there is a note; the constant 1 here is what makes has_note true below.
  auto list = load_day_sessions(db(),
                                "SELECT id, starts_at, duration_minutes, attendance, 1 FROM sessions "
                                "WHERE starts_at >= ?1 AND starts_at < ?2 ORDER BY id",
                                "0000", "9999");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  // Bob's session matches the query but is dropped afterwards, because its one attendee is in the
  // bin.
  EXPECT_EQ((*list)[0].id, a);
  (void)b;
  // The list is added to an existing object under the name the caller gives.
  Json out = Json::object();
  write_day_sessions(out, "sessions", *list);
  EXPECT_EQ(out["sessions"][0]["people"][0]["first_name"], "Ann");
  EXPECT_EQ(out["sessions"][0]["has_note"], true);
}

// Drafts live in their own table, one row per note at most, and stay out of the change log until a
// commit.
TEST_F(SessionsTest, DraftsAndCommits) {
  const int64_t note = note_of(new_session(client("Ann")));
  const int64_t before = change_log_entries();
  const std::string saved_at = ok("save_note_draft", {{"id", note}, {"body", "first"}});
  EXPECT_EQ(saved_at.size(), 24u);
  // Replaces the first draft, and the spaces at both ends are kept.
  ok("save_note_draft", {{"id", note}, {"body", "  second  "}});
  EXPECT_EQ(count("SELECT count(*) FROM note_drafts"), 1);
  EXPECT_EQ(change_log_entries(), before);
  Json view = ok("note", {{"id", note}});
  EXPECT_EQ(view["body"], "  second  ");
  EXPECT_EQ(view["draft"], true);

  // Back to the saved body: the draft goes.
  ok("save_note_draft", {{"id", note}, {"body", ""}});
  // Saving text equal to the note's body removes the draft row, so a later commit has nothing to
  // do and answers false.
  view = ok("note", {{"id", note}});
  EXPECT_EQ(view["draft"], false);
  EXPECT_EQ(count("SELECT count(*) FROM note_drafts"), 0);
  EXPECT_EQ(ok("commit_note", {{"id", note}}), false);

  ok("save_note_draft", {{"id", note}, {"body", "text"}});
  EXPECT_EQ(ok("commit_note", {{"id", note}}), true);
  // Several saves and one commit come to a single log entry.
  EXPECT_EQ(change_log_entries(), before + 1);
  EXPECT_EQ(ok("commit_note", {{"id", note}}), false);
  EXPECT_EQ(ok("note", {{"id", note}})["body"], "text");

  // An empty draft of a non-empty note is kept.
  ok("save_note_draft", {{"id", note}, {"body", ""}});
  // An empty draft counts as a real change when the saved body has text. Treating it as no draft
  // would bring back text the user had deleted.
  view = ok("note", {{"id", note}});
  EXPECT_EQ(view["draft"], true);
  EXPECT_EQ(view["body"], "");

  EXPECT_EQ(error("save_note_draft", {{"id", 999}, {"body", "x"}}), translate("db.noteGone"));
  EXPECT_EQ(error("note", {{"id", 999}}), translate("db.noteGone"));
}

TEST_F(SessionsTest, Titles) {
  const int64_t note = note_of(new_session(client("Ann")));
  auto title = [&] { return ok("note", {{"id", note}})["title"]; };
  const std::string e_acute = "\xc3\xa9";
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) two_hundred += e_acute;
  struct Case {
    Json sent;
    Json stored;  // a string stored, null cleared; "!" the error
  };
  // Each line break character becomes one space, so "\r\n" gives two. The limit is 200 characters
  // after trimming, not bytes: 200 of these letters take 400 bytes and pass, and one more
  // character fails. The blank case follows a stored title, so it shows that the title is really
  // cleared.
  const Case cases[] = {
      {"  two\nlines ", "two lines"},
      {"a\r\nb", "a  b"},
      {two_hundred, two_hundred},
      {"  " + two_hundred + "\t", two_hundred},
      {two_hundred + "x", "!"},
      {"   ", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent.dump());
    // "!" is the table's mark for a refusal, not a title that gets sent.
    if (c.stored == "!") {
      EXPECT_EQ(error("set_note_title", {{"id", note}, {"title", c.sent}}), translate("db.titleLength"));
    } else {
      EXPECT_EQ(ok("set_note_title", {{"id", note}, {"title", c.sent}}), Json(nullptr));
      EXPECT_EQ(title(), c.stored);
    }
  }
}

TEST_F(SessionsTest, GeneralNotesAndConversionsKeepTheNoteId) {
  const int64_t ann = client("Ann");
  const int64_t note = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  // An unknown note is not an error here; there was simply nothing to discard.
  EXPECT_EQ(ok("discard_blank_note", {{"id", 999}}), false);
  ok("save_note_draft", {{"id", note}, {"body", "draft text"}});
  ok("set_note_title", {{"id", note}, {"title", "T"}});
  // The saved body is still empty at this point, but the note has a draft and a title, so it isn't
  // blank.
  EXPECT_EQ(ok("discard_blank_note", {{"id", note}}), false);
  Json listed = ok("client_notes", {{"id", ann}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["preview"], "draft text");
  const std::string written_at = listed[0]["written_at"];

  // The note moves to a new session that starts when the note was written, and it leaves the
  // client's list of general notes.
  const int64_t session = ok("general_note_to_session", {{"id", note}}).get<int64_t>();
  Json record = ok("session", {{"id", session}});
  EXPECT_EQ(record["note"]["id"], note);
  EXPECT_EQ(record["note"]["body"], "draft text");  // the draft was committed first
  EXPECT_EQ(record["starts_at"], written_at);
  EXPECT_EQ(record["duration_minutes"], 60);
  EXPECT_EQ(ok("client_notes", {{"id", ann}}), Json::array());

  // The reply is the id of the note, not of the session. The written time survives the trip there
  // and back.
  EXPECT_EQ(ok("session_to_general_note", {{"id", session}}), note);
  listed = ok("client_notes", {{"id", ann}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], note);
  EXPECT_EQ(listed[0]["written_at"], written_at);
  // The session row is deleted outright, not put in the bin.
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0);

  // Blank notes are discarded, with an empty draft too.
  const int64_t blank = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  // A single space is content, so the note isn't blank and stays.
  ok("save_note_draft", {{"id", blank}, {"body", " "}});
  EXPECT_EQ(ok("discard_blank_note", {{"id", blank}}), false);
  // This save matches the empty body and so leaves no draft row. The insert below puts an empty
  // one in directly, to show that such a row doesn't save the note from being discarded.
  ok("save_note_draft", {{"id", blank}, {"body", ""}});
  exec("INSERT INTO note_drafts (note_id, body) VALUES (" + q(blank) + ", '')");
  EXPECT_EQ(ok("discard_blank_note", {{"id", blank}}), true);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = " + q(blank)), 0);

  EXPECT_EQ(error("create_general_note", {{"client", 999}}), translate("db.clientNotInList"));
  EXPECT_EQ(error("general_note_to_session", {{"id", 999}}), translate("db.generalNoteGone"));
}

// A general note has no place for a second client, labels or a cancelled attendance, so the
// conversion refuses a session that has them instead of losing them.
TEST_F(SessionsTest, SessionToGeneralNoteChecksAndKeepsOtherNotes) {
  const int64_t ann = client("Ann");
  const int64_t bob = client("Bob");
  const int64_t two = new_session(ann);
  ok("set_attendee", {{"sessionId", two}, {"contactId", bob}, {"on", true}});
  const int64_t label = ok("create_label", {{"name", "Online"}, {"appliesTo", "session"}})["id"].get<int64_t>();
  ok("set_session_label", {{"sessionId", two}, {"labelId", label}, {"on", true}});
  // The label is already on the session, yet the number of clients is reported first. The test
  // then removes one obstacle at a time to reach the next message.
  EXPECT_EQ(error("session_to_general_note", {{"id", two}}), translate("db.toNoteOneClient"));
  ok("set_attendee", {{"sessionId", two}, {"contactId", bob}, {"on", false}});
  EXPECT_EQ(error("session_to_general_note", {{"id", two}}), translate("db.toNoteLabels"));
  ok("set_session_label", {{"sessionId", two}, {"labelId", label}, {"on", false}});
  field(two, "attendance", "cancelled");
  EXPECT_EQ(error("session_to_general_note", {{"id", two}}), translate("db.toNoteAttendance"));
  field(two, "attendance", nullptr);

  // A second note of the session stays, as a general note of the same client.
  const int64_t first = note_of(two);
  // Adds a second note directly, since creating a session gives it just one.
  exec("INSERT INTO notes (session_id, body) VALUES (" + q(two) + ", 'second note')");
  const int64_t second = count("SELECT max(id) FROM notes");
  // With two notes on the session, the reply names the one that the session itself shows.
  EXPECT_EQ(ok("session_to_general_note", {{"id", two}}), first);
  EXPECT_EQ(text("SELECT contact_id || ' ' || body FROM notes WHERE id = " + q(second)), q(ann) + " second note");
  EXPECT_EQ(ok("client_notes", {{"id", ann}}).size(), 2u);
  // The session no longer exists after the conversion, so a repeat is answered as if it were gone.
  EXPECT_EQ(error("session_to_general_note", {{"id", two}}), translate("db.sessionGoneBin"));
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE table_name = 'sessions' AND action = 'delete'"), 1);
}

TEST_F(SessionsTest, BinAndTakeNotesOut) {
  const int64_t ann = client("Ann");
  const int64_t note = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  ok("bin_note", {{"id", note}, {"restore", false}});
  EXPECT_EQ(ok("client_notes", {{"id", ann}}), Json::array());
  // The note still has its client, so the client sent here is ignored, even though 12345 doesn't
  // exist. The reply is null because no session had to be made.
  EXPECT_EQ(ok("take_note_out_of_bin", {{"id", note}, {"client", 12345}}), Json(nullptr));
  EXPECT_EQ(ok("client_notes", {{"id", ann}}).size(), 1u);
  EXPECT_EQ(error("take_note_out_of_bin", {{"id", note}}), translate("db.noteNotInBin"));

  // Unattached notes leave the bin as the note of a new session.
  exec("INSERT INTO notes (body, legacy_id, created_at, deleted_at) VALUES "
       "('old one', 7, '2020-01-01T09:00:00.000Z', '2024-01-01T00:00:00.000Z'), "
       "('old two', 7000, '2020-02-01T09:00:00.000Z', '2024-01-01T00:00:00.000Z')");
  // This note has neither client nor session, so it can't come back until someone says whose it
  // is.
  const int64_t one = count("SELECT id FROM notes WHERE legacy_id = 7");
  EXPECT_EQ(error("take_note_out_of_bin", {{"id", one}}), translate("db.chooseNoteClient"));
  EXPECT_EQ(error("take_note_out_of_bin", {{"id", one}, {"client", 999}}), translate("db.clientNotInList"));
  EXPECT_FALSE(error("bin_note", {{"id", one}, {"restore", true}}).empty());  // the check constraint
  // With a client given, the reply is the id of the new session that holds the note.
  const int64_t session = ok("take_note_out_of_bin", {{"id", one}, {"client", ann}}).get<int64_t>();
  Json record = ok("session", {{"id", session}});
  // The session starts when the note was created. Duration and attendance stay null, because
  // nothing is known about them and the usual 60 minutes and "attended" would be made up.
  EXPECT_EQ(record["starts_at"], "2020-01-01T09:00:00.000Z");
  EXPECT_TRUE(record["duration_minutes"].is_null());
  EXPECT_TRUE(record["attendance"].is_null());
  EXPECT_EQ(record["note"]["id"], one);
  EXPECT_EQ(count("SELECT legacy_id FROM sessions WHERE id = " + q(session)), 7);
}

// The general note is only a draft and the session's note is committed, so a match on both shows
// that either kind of text is searched.
TEST_F(SessionsTest, ClientNoteMatches) {
  const int64_t ann = client("Ann");
  const int64_t general = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  ok("save_note_draft", {{"id", general}, {"body", "Talked about the garden"}});
  const int64_t session = new_session(ann);
  const int64_t note = note_of(session);
  ok("save_note_draft", {{"id", note}, {"body", "Gardening and sleep"}});
  ok("commit_note", {{"id", note}});
  Json m = ok("client_note_matches", {{"id", ann}, {"query", "  GARDEN  "}});
  // Terms match inside words and without regard to case, so GARDEN finds "Gardening". Session
  // notes are reported by session id, general notes by note id.
  EXPECT_EQ(m["sessions"], Json::array({session}));
  EXPECT_EQ(m["notes"], Json::array({general}));
  // A note must contain all the terms: the general note has "garden" but not "sleep".
  m = ok("client_note_matches", {{"id", ann}, {"query", "sleep garden"}});
  EXPECT_EQ(m["notes"], Json::array());
  EXPECT_EQ(m["sessions"], Json::array({session}));
  ok("bin_session", {{"id", session}, {"restore", false}});
  EXPECT_EQ(ok("client_note_matches", {{"id", ann}, {"query", "sleep"}})["sessions"], Json::array());
  // A query of white space alone matches nothing, instead of everything.
  EXPECT_EQ(ok("client_note_matches", {{"id", ann}, {"query", " \t\n"}}),
            Json::parse(R"({"sessions":[],"notes":[]})"));
  EXPECT_EQ(ok("client_crm_events", {{"id", ann}}), Json::array());
}

TEST_F(SessionsTest, SearchTermsFoldFullUnicode) {
  // Splitting knows Unicode white space such as the ideographic space U+3000, and lower-casing
  // goes beyond A to Z.
  EXPECT_EQ(search_terms("  Ann \u3000 SMITH\t\n"), (std::vector<std::string>{"ann", "smith"}));
  EXPECT_EQ(search_terms("\xc3\x89LODIE"), (std::vector<std::string>{"\xc3\xa9lodie"}));
  EXPECT_TRUE(search_terms(" \t\r\n").empty());
  EXPECT_EQ(escape_markup("a<b&c>"), "a&lt;b&amp;c&gt;");
}

TEST_F(SessionsTest, Search) {
  const int64_t ann = client("Ann", "Smith");
  const int64_t joanne = client("Joanne", "Smithers");
  const int64_t other = client("Ann", "Jones");
  ok("add_email", {{"contactId", other}, {"email", "blacksmith@example.org"}});
  client("Bob", "Smith");
  // Each term may match in a different field and inside a word. Ann Jones matches "smith" through
  // her email, and Joanne Smithers contains both terms; Bob Smith lacks "ann". The order below
  // goes by last name: Jones, Smith, Smithers.
  Json found = ok("search", {{"query", "Ann  SMITH"}});
  ASSERT_EQ(found["clients"].size(), 3u);
  EXPECT_EQ(found["clients"][0]["id"], other);
  EXPECT_EQ(found["clients"][0]["email"], "blacksmith@example.org");
  EXPECT_EQ(found["clients"][1]["id"], ann);
  EXPECT_EQ(found["clients"][2]["id"], joanne);
  EXPECT_EQ(ok("search", {{"query", "   "}}), Json::parse(R"({"clients":[],"notes":[]})"));

  // Markup in terms; drafts searched, superseded bodies not.
  const int64_t session = new_session(ann);
  const int64_t note = note_of(session);
  ok("save_note_draft", {{"id", note}, {"body", "saved a&lt;b words"}});
  ok("commit_note", {{"id", note}});
  ok("save_note_draft", {{"id", note}, {"body", "draft x<y only"}});
  // The saved body holds the escaped form of a<b, but a newer draft replaces it for searching, so
  // there is no match.
  EXPECT_EQ(ok("search", {{"query", "a<b"}})["notes"], Json::array());
  Json notes = ok("search", {{"query", "X<Y"}})["notes"];
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["note_id"], note);
  EXPECT_EQ(notes[0]["session_id"], session);
  EXPECT_EQ(notes[0]["contact_id"], ann);
  EXPECT_EQ(notes[0]["body"], "draft x<y only");
  EXPECT_EQ(notes[0]["people"].size(), 1u);
  ok("commit_note", {{"id", note}});
  ok("save_note_draft", {{"id", note}, {"body", "draft a&lt;b again"}});
  // A term is looked for both as typed and with its markup escaped, so a<b finds a stored a&lt;b.
  // Typing the escaped form finds it as well.
  EXPECT_EQ(ok("search", {{"query", "a<b"}})["notes"].size(), 1u);
  EXPECT_EQ(ok("search", {{"query", "a&lt;b"}})["notes"].size(), 1u);

  // Upper case outside A to Z in the stored text is not folded.
  const int64_t general = ok("create_general_note", {{"client", joanne}}).get<int64_t>();
  ok("save_note_draft", {{"id", general}, {"body", "\xc3\x89lodie"}});
  // The query is folded in full but the stored text only from A to Z, so the stored capital É
  // doesn't equal the é asked for. The plain letters after it still match.
  EXPECT_EQ(ok("search", {{"query", "\xc3\xa9lodie"}})["notes"], Json::array());
  EXPECT_EQ(ok("search", {{"query", "LODIE"}})["notes"][0]["session_id"], Json(nullptr));

  // Wildcard and escape characters in a term are plain text; ASCII case folds.
  ok("save_note_draft", {{"id", general}, {"body", "Rate 50% OFF_PEAK c:\\Dir"}});
  for (const char* hit : {"50%", "off_peak", "c:\\dir", "RATE"}) {
    EXPECT_EQ(ok("search", {{"query", hit}})["notes"].size(), 1u) << hit;
  }
  // As wildcards, "5%f" would match "50% OFF", "o_f" would match "OFF" and "%%" would match
  // everything. The doubled backslash must not match the single one in the text.
  for (const char* miss : {"5%f", "off_eak", "o_f", "c:\\\\dir", "%%"}) {
    EXPECT_EQ(ok("search", {{"query", miss}})["notes"], Json::array()) << miss;
  }
  // Puts back the text that the search for "lodie" below needs, so that its empty result comes
  // from the bin and not from a missing word.
  ok("save_note_draft", {{"id", general}, {"body", "\xc3\x89lodie"}});

  // Binned attendees, binned clients.
  ok("bin_client", {{"id", ann}, {"restore", false}});
  // The session itself is still live; its note is hidden because its only attendee is in the bin.
  EXPECT_EQ(ok("search", {{"query", "again"}})["notes"], Json::array());
  ok("bin_client", {{"id", joanne}, {"restore", false}});
  EXPECT_EQ(ok("search", {{"query", "lodie"}})["notes"], Json::array());
  // Left are Bob Smith and the Ann whose email contains "smith".
  EXPECT_EQ(ok("search", {{"query", "smith"}})["clients"].size(), 2u);
}

TEST_F(SessionsTest, SearchLimits) {
  // One client more than the 30 a search returns. The zero-padded numbers make text order equal
  // number order, so Many31 is the one cut off.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 31) "
       "INSERT INTO contacts (first_name, last_name) SELECT 'Zed', printf('Many%02d', i) FROM n");
  Json found = ok("search", {{"query", "zed many"}});
  ASSERT_EQ(found["clients"].size(), 30u);
  EXPECT_EQ(found["clients"][0]["last_name"], "Many01");
  EXPECT_EQ(found["clients"][29]["last_name"], "Many30");
  const int64_t zed = count("SELECT min(id) FROM contacts");
  // One note more than the limit of 60, each a second later than the one before. Newest come
  // first, so the oldest is left out.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 61) "
       "INSERT INTO notes (contact_id, body, created_at) SELECT " + q(zed) +
       ", 'needle', printf('2026-01-01T00:00:%02d.000Z', i - 1) FROM n");
  Json notes = ok("search", {{"query", "NEEDLE"}})["notes"];
  ASSERT_EQ(notes.size(), 60u);
  EXPECT_EQ(notes[0]["note_id"], count("SELECT max(id) FROM notes"));
}

// Terms past the engine's LIKE pattern limit (counted after the wildcards
// are escaped) and queries past its expression depth still answer results.
TEST_F(SessionsTest, SearchPastTheEnginesLimits) {
  const int64_t ann = client("Ann", "Smith");
  const int64_t general = ok("create_general_note", {{"client", ann}}).get<int64_t>();
  // The first three characters double in length when escaped and "a" doesn't. At 24,999 that makes
  // 49,998 bytes plus a wildcard at each end, exactly 50,000; at 25,000 it is 50,002. A run of "a"
  // crosses the limit only at 60,000.
  for (char c : {'%', '_', '\\', 'a'}) {
    // 24,999 characters escape to a pattern of exactly 50,000 bytes.
    for (size_t n : {24999u, 25000u, 30000u, 60000u}) {
      SCOPED_TRACE(std::string(1, c) + " x " + std::to_string(n));
      ok("save_note_draft", {{"id", general}, {"body", "x" + std::string(n, c) + "y"}});
      EXPECT_EQ(ok("search", {{"query", std::string(n, c)}})["notes"].size(), 1u);
      // One character more than the note holds, to show that a long term is compared to its end
      // and not cut to fit.
      EXPECT_EQ(ok("search", {{"query", std::string(n, c) + "z"}})["notes"], Json::array());
      EXPECT_EQ(ok("client_note_matches", {{"id", ann}, {"query", std::string(n, c)}})["notes"].size(), 1u);
    }
  }
  // The text has w0 to w1999. The query takes the first 999 words and then the even ones from
  // 1000, which is 1,499 different terms, in capitals so that case folding is tested too.
  std::string words;
  std::string query;
  for (int i = 0; i < 2000; ++i) {
    words += "w" + std::to_string(i) + " ";
    if (i < 999 || i % 2 == 0) query += "W" + std::to_string(i) + " ";
  }
  ok("save_note_draft", {{"id", general}, {"body", words}});
  exec("UPDATE contacts SET last_name = '" + words + "' WHERE id = " + q(ann));
  // The doubled query and the extra "w1" repeat terms already present; repeats must not change the
  // result.
  for (const std::string& asked : {query, query + query, std::string("w1 ") + query}) {
    SCOPED_TRACE(asked.size());
    Json found = ok("search", {{"query", asked}});
    EXPECT_EQ(found["clients"].size(), 1u);
    EXPECT_EQ(found["notes"].size(), 1u);
    EXPECT_EQ(ok("client_note_matches", {{"id", ann}, {"query", asked}})["notes"].size(), 1u);
  }
  // One term missing, first or last, and nothing matches.
  for (const std::string& asked : {"w2001 " + query, query + " w2001"}) {
    // The stored words end at w1999, each followed by a space, so w2001 can't occur even across
    // two words.
    Json found = ok("search", {{"query", asked}});
    EXPECT_EQ(found["clients"], Json::array());
    EXPECT_EQ(found["notes"], Json::array());
    EXPECT_EQ(ok("client_note_matches", {{"id", ann}, {"query", asked}})["notes"], Json::array());
  }
}

TEST_F(SessionsTest, BinNoteLeavesSessionNotesButCommitsTheirDraft) {
  const int64_t note = note_of(new_session(client("Ann")));
  ok("save_note_draft", {{"id", note}, {"body", "kept"}});
  // The command answers without an error although the note stays where it is: a note that belongs
  // to a session isn't binned on its own.
  EXPECT_EQ(ok("bin_note", {{"id", note}, {"restore", false}}), Json(nullptr));
  EXPECT_EQ(text("SELECT body FROM notes WHERE id = " + q(note) + " AND deleted_at IS NULL"), "kept");
  EXPECT_EQ(count("SELECT count(*) FROM note_drafts"), 0);
}

TEST_F(SessionsTest, EveryCommandAnswersLockedWhileLocked) {
  // Arguments must have the right names and types, because those are checked before the lock.
  // Their values needn't be valid: the attendance "x" would be refused on an open database, but
  // here the lock answers first. A new command that needs the database belongs in this list.
  const std::pair<const char*, Json> calls[] = {
      {"client_sessions", {{"contactId", 1}}},
      {"create_session", {{"contactId", 1}}},
      {"session", {{"id", 1}}},
      {"update_session_field", {{"id", 1}, {"field", "attendance"}, {"value", "x"}}},
      {"set_attendee", {{"sessionId", 1}, {"contactId", 1}, {"on", true}}},
      {"bin_session", {{"id", 1}, {"restore", false}}},
      {"note", {{"id", 1}}},
      {"save_note_draft", {{"id", 1}, {"body", ""}}},
      {"commit_note", {{"id", 1}}},
      {"set_note_title", {{"id", 1}, {"title", nullptr}}},
      {"client_notes", {{"id", 1}}},
      {"create_general_note", {{"client", 1}}},
      {"discard_blank_note", {{"id", 1}}},
      {"bin_note", {{"id", 1}, {"restore", false}}},
      {"take_note_out_of_bin", {{"id", 1}}},
      {"session_to_general_note", {{"id", 1}}},
      {"general_note_to_session", {{"id", 1}}},
      {"client_note_matches", {{"id", 1}, {"query", ""}}},
      {"client_crm_events", {{"id", 1}}},
      {"search", {{"query", ""}}},
      {"client_history", {{"id", 1}}},
      {"session_history", {{"id", 1}}},
      {"activity", {{"kinds", Json::array()}}},
      {"put_back", {{"changeId", 1}}},
      {"restore_note_version", {{"changeId", 1}}},
      {"bin", Json::object()},
      {"bin_days", Json::object()},
      {"set_bin_days", {{"days", 1}}},
      {"erase_from_bin", {{"kind", "note"}, {"id", 1}}},
      {"retention_review", Json::object()},
      {"retention_months", Json::object()},
      {"set_retention_months", {{"months", 0}}},
      {"bin_for_retention", {{"ids", Json::array()}}},
      {"keep_for_a_year", {{"ids", Json::array()}}},
      {"stop_keeping", {{"id", 1}}},
      {"load_sample_data", Json::object()},
      {"remove_sample_data", Json::object()},
      {"sample_status", Json::object()},
  };
  // Taking the database out of the app is what locks it. The checks that follow are EXPECT, not
  // ASSERT, so a failure doesn't return early and skip putting it back.
  auto kept = std::move(app.db.db);
  for (const auto& [name, args] : calls) EXPECT_EQ(error(name, args), translate("locked")) << name;
  // A bad argument is answered before the lock is looked at.
  EXPECT_NE(error("session", {{"id", "one"}}), translate("locked"));
  app.db.db = std::move(kept);
}

}  // namespace
}  // namespace orrimel
