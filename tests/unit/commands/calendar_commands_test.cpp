// The calendar commands through dispatch_command on a real test database,
// with the calendar played by the in-memory source: the read guard and its
// markers, matching, today and today_meetings, notes for a meeting and the
// calendar settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "base/messages.h"
#include "calendar/time_text.h"
#include "calendar/today.h"
#include "db/db.h"
#include "db/statement.h"
#include "records/record_store.h"
#include "support/records_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// Day bounds in the fixed-width UTC text that sessions also store. Equal width makes text order
// the same as time order, which the last test uses when it compares starts_at with these as
// strings. The span from 24 February to 10 March is 14 days.
constexpr const char* DAY = "2025-03-10T00:00:00.000Z";
constexpr const char* NEXT_DAY = "2025-03-11T00:00:00.000Z";
constexpr const char* TWO_WEEKS_BEFORE = "2025-02-24T00:00:00.000Z";

// A null url makes a participant with no address at all, which differs from one whose address is
// an empty "mailto:". The matching test uses both.
SourceParticipant person(const char* url, ParticipantKind kind = ParticipantKind::Person, bool me = false) {
  return {url ? std::optional<std::string>(url) : std::nullopt, kind, me};
}

// The start must be a readable UTC text, because the parsed value is dereferenced without a check.
// The end is counted from it in seconds, so 50 minutes adds 3000. Tests that need a missing id, a
// missing end or a half second change the returned event afterwards.
SourceEvent event_at(const char* id, const char* start, int minutes, std::vector<SourceParticipant> attendees = {}) {
  SourceEvent e;
  e.external_id = id;
  e.start_seconds = static_cast<double>(*parse_utc_timestamp(start));
  e.end_seconds = *e.start_seconds + minutes * 60.0;
  e.attendees = std::move(attendees);
  e.title = std::string("Meeting ") + id;
  return e;
}

// A client as the meetings name it.
std::string pj(int64_t id, const char* first) {
  // The name is pasted in unescaped, so it must hold nothing that JSON would escape. The last name
  // is fixed at null to agree with client(), which creates clients without one.
  return R"({"id":)" + std::to_string(id) + R"(,"first_name":")" + first + R"(","last_name":null})";
}

// Runs commands through the inherited ok() and error() against the test database, while the
// inherited fake calendar supplies the events. The helpers go through the same commands as the
// application, so a session or note made here has the side effects the commands give it. Direct
// SQL is kept for states written past the commands.
class CalendarCommandsTest : public test::RecordsTest {
 protected:
  // A calendar has to be chosen before any event is read. Without this choice today_meetings would
  // answer reading false and the tests that expect meetings would get none.
  CalendarCommandsTest() { ok("set_calendars", {{"ids", {"cal-a"}}}); }

  // The fake's calendar cal-a holding these events.
  void serve(std::vector<SourceEvent> events, CalendarAccess access = CalendarAccess::Full) {
    // Starts from a fresh state, so failure flags or edits left by an earlier change() are gone
    // after this call. Callbacks set through on_events are not part of this state.
    test::FakeCalendarState state;
    state.access = access;
    state.calendars = {{std::string("cal-a"), std::string("Work"), std::string("Me")},
                       {std::string("cal-b"), std::string("Other"), std::nullopt}};
    // Events are all filed under cal-a, the calendar the constructor chose; cal-b is there to be
    // listed but holds nothing.
    for (SourceEvent& e : events) state.events.push_back({"cal-a", std::move(e)});
    calendar.set(std::move(state));
  }
  // Edits a copy of the present state and puts it back, so the events and calendars from serve()
  // survive when a test flips a single flag.
  void change(const std::function<void(test::FakeCalendarState&)>& edit) {
    auto state = calendar.state();
    edit(state);
    calendar.set(std::move(state));
  }

  // With the defaults, since equals from, so the stretch of earlier days is empty and to_write has
  // nothing to hold. Tests about notes still to write pass TWO_WEEKS_BEFORE instead.
  Json meetings(const char* from = DAY, const char* to = NEXT_DAY, const char* since = DAY) {
    return ok("today_meetings", {{"from", from}, {"to", to}, {"since", since}});
  }
  Json today(const char* from = DAY, const char* to = NEXT_DAY, const char* since = DAY) {
    return ok("today", {{"from", from}, {"to", to}, {"since", since}});
  }

  // The address goes through add_email exactly as typed, which lets a test store mixed case and
  // outer white space and check that matching still works.
  int64_t client(const char* first, const char* email = nullptr) {
    int64_t id = ok("create_client", {{"firstName", first}, {"lastName", nullptr}}).get<int64_t>();
    if (email) ok("add_email", {{"contactId", id}, {"email", email}});
    return id;
  }
  // The session is created first and then moved to the wanted start with a field update, so its
  // other fields keep what create_session gave them.
  int64_t session_at(int64_t contact, const char* start) {
    int64_t id = ok("create_session", {{"contactId", contact}}).get<int64_t>();
    ok("update_session_field", {{"id", id}, {"field", "starts_at"}, {"value", start}});
    return id;
  }
  // Relies on the session already having a note whose id can be read. The text is saved as a draft
  // and then committed, which leaves it in the note itself; a later save_note_draft can then lay a
  // different draft over it.
  void write_note(int64_t session, const char* body) {
    int64_t note = ok("session", {{"id", session}})["note"]["id"].get<int64_t>();
    ok("save_note_draft", {{"id", note}, {"body", body}});
    ok("commit_note", {{"id", note}});
  }
  // A null use_session asks for a new session for the given clients; an id asks for that session
  // to be linked, and then the client list may be empty.
  int64_t add_notes(const char* event, const char* start, const char* end, Json clients,
                    Json use_session = nullptr) {
    return ok("add_notes_for_meeting", {{"eventId", event},
                                        {"startsAt", start},
                                        {"endsAt", end},
                                        {"clients", clients},
                                        {"useSession", use_session}})
        .get<int64_t>();
  }
  std::string add_notes_error(const char* event, const char* start, const char* end, Json clients,
                              Json use_session = nullptr) {
    return error("add_notes_for_meeting", {{"eventId", event},
                                           {"startsAt", start},
                                           {"endsAt", end},
                                           {"clients", clients},
                                           {"useSession", use_session}});
  }
  // Locks the application by dropping the open database while holding its mutex. One test calls
  // this from inside the calendar callback, so the database disappears between the start and the
  // end of a single command.
  void lock_now() {
    std::lock_guard lock(app.db.mutex);
    app.db.db.reset();
  }
  // The read guard leaves its traces as files in the data directory, and their presence is what
  // the tests look at.
  bool marker(const char* name) { return fs::exists(dir.path() / name); }
  // The temporary stream creates an empty file and closes it at the end of the statement. The
  // file's existence alone is enough to pause the calendar.
  void make_paused() { std::ofstream(dir.path() / "calendar-paused"); }
  // Returns the names in the order the object holds them. The expected lists are not alphabetical,
  // so these checks also fix the order in which a command writes its members.
  static std::vector<std::string> members(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
  }
};

// ---- the read and its guard ----

TEST_F(CalendarCommandsTest, StatusAndChoiceDecideWhetherAReadIsMade) {
  // One combination of system access and stored choice that must stop the read before the calendar
  // is asked for events.
  struct Case {
    CalendarAccess access;
    const char* ids_setting;  // null: calendar_ids removed
    const char* status;
  };
  // The first four rows have a usable choice but lack full access. The other four have full access
  // but no usable choice: an empty list, an object instead of a list, a list with a number among
  // its strings, and no setting at all. One bad element spoils the whole list, so "cal-a" beside 2
  // is not read either.
  const Case cases[] = {
      {CalendarAccess::WriteOnly, R"(["cal-a"])", "write_only"},
      {CalendarAccess::Restricted, R"(["cal-a"])", "restricted"},
      {CalendarAccess::Denied, R"(["cal-a"])", "denied"},
      {CalendarAccess::NotDetermined, R"(["cal-a"])", "not_determined"},
      {CalendarAccess::Full, "[]", "full"},
      {CalendarAccess::Full, R"({"cal-a": 1})", "full"},
      {CalendarAccess::Full, R"(["cal-a", 2])", "full"},
      {CalendarAccess::Full, nullptr, "full"},
  };
  for (const Case& c : cases) {
    // An event inside the asked day is on offer in every row, so an empty today list comes from
    // the skipped read and not from an empty calendar.
    serve({event_at("e1", "2025-03-10T09:00:00.000Z", 50)}, c.access);
    if (c.ids_setting) {
      // Written straight into the table so that malformed values can be stored. The upsert is
      // needed because the row may exist from the constructor or from the previous case.
      exec(std::string("INSERT INTO settings (key, value) VALUES ('calendar_ids', '") + c.ids_setting +
           "') ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    } else {
      exec("DELETE FROM settings WHERE key = 'calendar_ids'");
    }
    // Times are not looked at: a since of one letter does not fail.
    Json answer = meetings(DAY, NEXT_DAY, "x");
    // Not reading for these reasons is an ordinary answer: problem stays null and the status tells
    // the caller why nothing is shown.
    EXPECT_EQ(answer, Json::parse(std::string(R"({"reading":false,"status":")") + c.status +
                                  R"(","today":[],"to_write":[],"linked":[],"problem":null})"))
        << c.status << " " << (c.ids_setting ? c.ids_setting : "-");
  }
  // Counted over all eight rows, so a single read in any of them would show here.
  EXPECT_EQ(calendar.events_calls(), 0);
  EXPECT_FALSE(marker("calendar-reading"));
}

// A pause stops the read even with full access and a valid choice, and it is reported as a
// problem, unlike missing access or an empty choice.
TEST_F(CalendarCommandsTest, PausedReadsNothingAndWritesNoMarker) {
  serve({event_at("e1", "2025-03-10T09:00:00.000Z", 50)}, CalendarAccess::Full);
  make_paused();
  // Fails the test from inside the fake if events are asked for, which catches a read whose result
  // was merely thrown away.
  calendar.on_events([] { ADD_FAILURE() << "read while paused"; });
  EXPECT_EQ(meetings(), Json::parse(R"({"reading":false,"status":"full","today":[],"to_write":[],"linked":[],
                                       "problem":"paused"})"));
  EXPECT_FALSE(marker("calendar-reading"));
  // The settings command obeys the same pause: it reports it and lists no calendars, though the
  // fake has two.
  EXPECT_EQ(ok("calendar_settings")["problem"], "paused");
  EXPECT_EQ(ok("calendar_settings")["calendars"], Json::array());
  // resume lifts the pause and lists again.
  Json resumed = ok("resume_calendar");
  EXPECT_FALSE(marker("calendar-paused"));
  EXPECT_EQ(resumed["problem"], nullptr);
  EXPECT_EQ(resumed["calendars"].size(), 2u);
  // The failing callback has to be taken off first, since the next calls are meant to read.
  calendar.on_events({});
  EXPECT_EQ(meetings()["reading"], true);
  EXPECT_EQ(meetings()["today"].size(), 1u);
  // Without a pause file, resume still succeeds.
  EXPECT_EQ(ok("resume_calendar")["problem"], nullptr);
}

// The window must satisfy from < to and since <= from, and each time must be readable. These rules
// are checked only once a read is going to be made, so the fixture's full access and chosen
// calendar matter here.
TEST_F(CalendarCommandsTest, BadTimesFailOnlyWhenAReadIsMade) {
  serve({});
  const std::string bad = translate("calendar.badTimes");
  EXPECT_EQ(bad, "Those aren't valid times.");
  // An empty window, with to equal to from, is refused.
  EXPECT_EQ(error("today_meetings", {{"from", DAY}, {"to", DAY}, {"since", DAY}}), bad);
  // A since one second after from is refused; equality is allowed, as the later call with since at
  // DAY shows.
  EXPECT_EQ(error("today_meetings", {{"from", DAY}, {"to", DAY}, {"since", "2025-03-10T00:00:01.000Z"}}), bad);
  EXPECT_EQ(error("today_meetings", {{"from", DAY}, {"to", "tomorrow"}, {"since", DAY}}), bad);
  EXPECT_FALSE(marker("calendar-reading"));
  // One second is enough for a valid window.
  EXPECT_EQ(meetings(DAY, "2025-03-10T00:00:01.000Z", DAY)["reading"], true);
  // Other failures of the arguments are the router's.
  EXPECT_NE(error("today_meetings", {{"from", DAY}, {"to", 5}, {"since", DAY}}), bad);
}

// Four kinds of failure must look the same to the caller: the command succeeds, the lists are
// empty and problem is "failed". A caught failure must not leave a marker or a pause behind, or it
// would affect later reads.
TEST_F(CalendarCommandsTest, ACaughtFailureAnswersFailedAndLeavesNoMarker) {
  const char* failed_answer =
      R"({"reading":false,"status":"full","today":[],"to_write":[],"linked":[],"problem":"failed"})";
  // A failed read, a thrown failure, a failed listing, a status that could
  // not be asked in time (asked once only).
  for (int variant = 0; variant < 4; ++variant) {
    // Resets the flags of the previous round, so exactly one failure is switched on for each
    // variant.
    serve({event_at("e1", "2025-03-10T09:00:00.000Z", 50)});
    change([&](test::FakeCalendarState& s) {
      s.events_fail = variant == 0;
      s.events_throw = variant == 1;
      s.calendars_fail = variant == 2;
      s.status_fails = variant == 3;
    });
    // Taken after serve() so that the status requests of this one call can be counted by
    // difference.
    const int status_calls = calendar.status_calls();
    testing::internal::CaptureStderr();
    Json answer = meetings();
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, Json::parse(failed_answer)) << variant;
    // The whole captured text is compared, so the line must appear exactly once and carry nothing
    // from the failure or the event.
    EXPECT_EQ(logged, "calendar: reading the calendar panicked; Today shows no meetings\n");
    EXPECT_FALSE(marker("calendar-reading"));
    EXPECT_FALSE(marker("calendar-paused"));
    // A status request that timed out is not repeated within the same command; a second one could
    // make the caller wait again.
    if (variant == 3) {
      EXPECT_EQ(calendar.status_calls(), status_calls + 1);
    }
  }
  // The loop ended on variant 3, so the status request still fails here. The settings command must
  // also ask once and answer "failed".
  const int before_listing = calendar.status_calls();
  // Captured and discarded to keep the expected log line out of the test output.
  testing::internal::CaptureStderr();
  Json timed_out = ok("calendar_settings");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(timed_out["problem"], "failed");
  EXPECT_EQ(timed_out["status"], "full");
  EXPECT_EQ(calendar.status_calls(), before_listing + 1);
  // Moves the failure from the status request to the listing, which comes after it and would not
  // be reached otherwise.
  change([](test::FakeCalendarState& s) {
    s.status_fails = false;
    s.calendars_fail = true;
  });
  // The listing is guarded the same way; the command still succeeds.
  testing::internal::CaptureStderr();
  Json settings = ok("calendar_settings");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(settings["problem"], "failed");
  EXPECT_EQ(settings["calendars"], Json::array());
  // The next read tries again.
  change([](test::FakeCalendarState& s) { s.calendars_fail = false; });
  // Nothing about the failures is remembered: as soon as the fake works again, the event is read
  // without a resume.
  EXPECT_EQ(meetings()["today"].size(), 1u);
}

// A second calendar command runs inside the first one's read. If the inner command removed the
// marker when it finished, a crash in the rest of the outer read would leave no trace.
TEST_F(CalendarCommandsTest, TheMarkerIsSharedByReadsInProgress) {
  serve({event_at("e1", "2025-03-10T09:00:00.000Z", 50)});
  bool inner_done = false;
  calendar.on_events([&] {
    EXPECT_TRUE(marker("calendar-reading"));
    // A listing that starts and ends while the read is in progress leaves
    // the read's marker in place.
    calendar.on_events({});
    // Two calendars are listed, so the nested command really reached the calendar and did not give
    // way to the read in progress.
    EXPECT_EQ(ok("calendar_settings")["calendars"].size(), 2u);
    EXPECT_TRUE(marker("calendar-reading"));
    // Shows that the callback ran to its end; without this flag the checks inside it could be
    // skipped unnoticed.
    inner_done = true;
  });
  EXPECT_EQ(meetings()["today"].size(), 1u);
  EXPECT_TRUE(inner_done);
  EXPECT_FALSE(marker("calendar-reading"));
  // The count of readers has to return to zero along with the marker. A reader left in the count
  // would make later commands believe that a read is still going on.
  EXPECT_EQ(app.calendar_readers.load(), 0u);
}

TEST_F(CalendarCommandsTest, LockedBeforeOrDuringTheRead) {
  serve({event_at("e1", "2025-03-10T09:00:00.000Z", 50)});
  // The database is gone by the time the calendar answers. The events can then no longer be
  // matched, so the command must report the lock instead of a partial answer.
  calendar.on_events([&] { lock_now(); });
  EXPECT_EQ(error("today_meetings", {{"from", DAY}, {"to", NEXT_DAY}, {"since", DAY}}), translate("locked"));
  // The marker is removed on this error path too.
  EXPECT_FALSE(marker("calendar-reading"));
  // From here on the application is locked. The final check compares against this number, so none
  // of the refused commands may even ask for the calendar status.
  const int status_calls = calendar.status_calls();
  for (const char* name : {"today_meetings", "today"}) {
    EXPECT_EQ(error(name, {{"from", DAY}, {"to", NEXT_DAY}, {"since", DAY}}), "Orrimel is locked.");
  }
  for (const char* name : {"calendar_settings", "connect_calendar", "resume_calendar"}) {
    EXPECT_EQ(error(name), "Orrimel is locked.") << name;
  }
  // The pause file is created while locked. The refused resume must leave it in place, so the lock
  // has to be checked before the file is removed.
  make_paused();
  EXPECT_EQ(error("resume_calendar"), "Orrimel is locked.");
  EXPECT_TRUE(marker("calendar-paused"));
  EXPECT_EQ(error("set_calendars", {{"ids", Json::array()}}), "Orrimel is locked.");
  EXPECT_EQ(error("set_own_emails", {{"emails", Json::array()}}), "Orrimel is locked.");
  EXPECT_EQ(calendar.status_calls(), status_calls);
}

// Seven events go in and four meetings come out. Those without an id, without an end or lasting
// all day are dropped; a cancelled one stays and is flagged.
TEST_F(CalendarCommandsTest, EventsBecomeMeetingsAsRead) {
  SourceEvent late = event_at("late", "2025-03-10T15:00:00.000Z", 30);
  // With the added half second this event starts at 09:59:59.5, which tells rounding from cutting:
  // cutting would give 09:59:59.
  SourceEvent blank = event_at("blank", "2025-03-10T09:59:59.000Z", 30);
  *blank.start_seconds += 0.5;
  // A title of white space alone becomes null, whereas the outer spaces of " Supervision " are
  // kept.
  blank.title = "   ";
  SourceEvent spaced = event_at("spaced", "2025-03-10T09:00:00.000Z", 45);
  spaced.title = " Supervision ";
  spaced.location = "Zoom";
  // The full stop ends the sentence and must not become part of the link.
  spaced.notes = "Join https://us02web.zoom.us/j/123?pwd=x.";
  SourceEvent no_id = event_at("x", "2025-03-10T11:00:00.000Z", 30);
  no_id.external_id.reset();
  SourceEvent no_end = event_at("y", "2025-03-10T11:00:00.000Z", 30);
  no_end.end_seconds.reset();
  SourceEvent cancelled = event_at("gone", "2025-03-10T12:00:00.000Z", 30);
  cancelled.cancelled = true;
  SourceEvent all_day = event_at("holiday", "2025-03-10T00:00:00.000Z", 1440);
  all_day.all_day = true;
  // Served with the latest first, so the order checked below must come from sorting by start time.
  serve({late, blank, spaced, no_id, no_end, cancelled, all_day});

  Json answer = meetings();
  EXPECT_EQ(members(answer), (std::vector<std::string>{"reading", "status", "today", "to_write", "linked", "problem"}));
  std::vector<std::string> order;
  for (const Json& m : answer["today"]) order.push_back(m["event_id"]);
  EXPECT_EQ(order, (std::vector<std::string>{"spaced", "blank", "gone", "late"}));
  const Json& first = answer["today"][0];
  // Fixes both the members of a meeting and their order in the answer.
  EXPECT_EQ(members(first), (std::vector<std::string>{"event_id", "starts_at", "ends_at", "title", "cancelled", "clients",
                                                      "check", "unmatched_emails", "session", "suggestion",
                                                      "call_url"}));
  EXPECT_EQ(first["title"], " Supervision ");
  EXPECT_EQ(first["ends_at"], "2025-03-10T09:45:00.000Z");
  EXPECT_EQ(first["call_url"], "https://us02web.zoom.us/j/123?pwd=x");
  EXPECT_EQ(answer["today"][1]["starts_at"], "2025-03-10T10:00:00.000Z");  // 09:59:59.5 rounds up
  EXPECT_EQ(answer["today"][1]["title"], nullptr);
  EXPECT_EQ(answer["today"][2]["cancelled"], true);
}

// ---- matching ----

TEST_F(CalendarCommandsTest, AttendeesMatchClientsByAddress) {
  // Stored with capitals and outer spaces. The invitation below writes the same address in
  // capitals with an encoded @ and a subject, so both sides must be normalised to meet.
  const int64_t ann = client("Ann", "  Ann.Smith@Example.com ");
  // Shares one address with Abe, so a single attendee brings in two clients. Her lower-case name
  // also shows that sorting ignores case.
  const int64_t bea = client("bea", "shared@example.com");
  const int64_t abe = client("Abe", "shared@example.com");
  // Two clients hold one address and the first is then binned, leaving Dee as the single live
  // match.
  const int64_t binned = client("Cy", "binned@example.com");
  const int64_t kept = client("Dee", "binned@example.com");
  ok("bin_client", {{"id", binned}, {"restore", false}});
  // Her address belongs to a client, yet it arrives as a room and as a resource. Neither kind
  // counts as a person, so Eve must not appear.
  const int64_t room_owner = client("Eve", "room@example.com");
  // A group address, unlike a room, is matched with clients.
  const int64_t group = client("Fay", "group@example.com");
  ok("add_email", {{"contactId", ann}, {"email", "ann@work.example"}});
  // Stored under another case than the invitation uses. Own addresses are neither matched nor
  // reported as unknown.
  ok("set_own_emails", {{"emails", {"Me@Example.com"}}});

  // Twelve attendees cover a client reached by two addresses, the shared address, a room, a
  // resource, a group, an unknown address in two spellings, an own address, a participant flagged
  // as oneself, and two participants without a usable address.
  SourceEvent e1 = event_at("e1", "2025-03-10T09:00:00.000Z", 50,
                            {person("MAILTO:ANN.SMITH%40EXAMPLE.COM?subject=Hello"), person("mailto:ann@work.example"),
                             person("mailto:shared@example.com"), person("mailto:room@example.com", ParticipantKind::Room),
                             person("mailto:room@example.com", ParticipantKind::Resource),
                             person("mailto:group@example.com", ParticipantKind::Group),
                             person("mailto:stranger@example.com"), person("mailto:ME@example.com"),
                             person("mailto:self@example.com", ParticipantKind::Person, true), person(nullptr),
                             person("mailto:"), person("mailto:Stranger@example.com")});
  e1.organizer = person("mailto:me@example.com");
  SourceEvent e2 = event_at("e2", "2025-03-10T10:00:00.000Z", 50, {person("mailto:binned@example.com")});
  // The organizer is looked at like an attendee, so an unknown one shows up among the unmatched
  // addresses.
  e2.organizer = person("mailto:other@example.com");
  SourceEvent e3 = event_at("e3", "2025-03-10T11:00:00.000Z", 50, {person("mailto:other@example.com")});
  e3.organizer = person("mailto:other@example.com");
  serve({e1, e2, e3});

  Json answer = meetings();
  const Json& m1 = answer["today"][0];
  // Each client is listed once, by first name without regard to case: Abe, Ann, bea, Fay. Ann was
  // invited twice and still appears once.
  EXPECT_EQ(m1["clients"], Json::parse("[" + pj(abe, "Abe") + "," +
                                       pj(ann, "Ann") + "," + pj(bea, "bea") +
                                       "," + pj(group, "Fay") + "]"));
  EXPECT_EQ(m1["check"], true);
  EXPECT_EQ(m1["unmatched_emails"], Json::parse(R"(["stranger@example.com"])"));
  const Json& m2 = answer["today"][1];
  EXPECT_EQ(m2["clients"], Json::parse("[" + pj(kept, "Dee") + "]"));
  EXPECT_EQ(m2["check"], false);
  EXPECT_EQ(m2["unmatched_emails"], Json::parse(R"(["other@example.com"])"));
  // The same unknown address as attendee and organizer is listed once.
  EXPECT_EQ(answer["today"][2]["unmatched_emails"], Json::parse(R"(["other@example.com"])"));
  EXPECT_EQ(answer["today"][2]["session"], nullptr);
  EXPECT_EQ(answer["today"][2]["suggestion"], nullptr);
  (void)room_owner;
}

TEST_F(CalendarCommandsTest, SuggestionsAreNearUnlinkedSessionsOfTheClients) {
  const int64_t ann = client("Ann", "ann@example.com");
  const int64_t bob = client("Bob", "bob@example.com");
  // Exactly 30 minutes before the meeting at 09:00, which still counts as near. The next session,
  // 31 minutes after it, is just outside.
  const int64_t before30 = session_at(ann, "2025-03-10T08:30:00.000Z");
  session_at(ann, "2025-03-10T09:31:00.000Z");
  // Bob's two sessions lie 10 minutes on either side of 14:00. With equal distances the lower id
  // wins, which makes the suggestion repeatable.
  const int64_t minus10 = session_at(bob, "2025-03-10T13:50:00.000Z");
  const int64_t plus10 = session_at(bob, "2025-03-10T14:10:00.000Z");
  serve({event_at("a", "2025-03-10T09:00:00.000Z", 50, {person("mailto:ann@example.com")}),
         event_at("b", "2025-03-10T14:00:00.000Z", 50, {person("mailto:bob@example.com")})});
  Json answer = meetings();
  EXPECT_EQ(answer["today"][0]["suggestion"],
            Json::parse(R"({"id":)" + std::to_string(before30) + R"(,"starts_at":"2025-03-10T08:30:00.000Z","has_note":false})"));
  EXPECT_EQ(answer["today"][1]["suggestion"]["id"], std::min(minus10, plus10));

  // A session linked to any occurrence is never suggested; a meeting with a
  // link gets no suggestion.
  add_notes("elsewhere", "2025-01-01T09:00:00.000Z", "2025-01-01T10:00:00.000Z", Json::array(), before30);
  // Gives the session a written note, so that has_note can be seen as true once it is linked.
  write_note(plus10, "Written.");
  add_notes("b", "2025-03-10T14:00:00.000Z", "2025-03-10T14:50:00.000Z", Json::array(), plus10);
  answer = meetings();
  // The session at 08:30 is now taken by another event and the one at 09:31 is too far away, so no
  // candidate is left.
  EXPECT_EQ(answer["today"][0]["suggestion"], nullptr);
  EXPECT_EQ(answer["today"][1]["session"],
            Json::parse(R"({"id":)" + std::to_string(plus10) + R"(,"starts_at":"2025-03-10T14:10:00.000Z","has_note":true})"));
  EXPECT_EQ(answer["today"][1]["suggestion"], nullptr);
  // Holds the sessions linked to the meetings that were read. The link to "elsewhere" exists too,
  // but that event is not in this calendar window, so its session is absent.
  EXPECT_EQ(answer["linked"], Json::array({plus10}));

  // A link to a binned session counts for nothing, and its session may not
  // be suggested either.
  ok("bin_session", {{"id", plus10}, {"restore", false}});
  answer = meetings();
  EXPECT_EQ(answer["today"][1]["session"], nullptr);
  // With the other session in the bin, the one at 13:50 is the remaining candidate.
  EXPECT_EQ(answer["today"][1]["suggestion"]["id"], minus10);
  EXPECT_EQ(answer["linked"], Json::array());
}

TEST_F(CalendarCommandsTest, ANoteOfOnlyWhiteSpaceIsNoNote) {
  const int64_t ann = client("Ann", "ann@example.com");
  const int64_t s = session_at(ann, "2025-03-10T09:00:00.000Z");
  // A real text is committed first. The blank draft saved over it then has to win, since a draft
  // counts before the committed body.
  write_note(s, "Written.");
  int64_t note = ok("session", {{"id", s}})["note"]["id"].get<int64_t>();
  // Spaces, tabs, line feeds and carriage returns are all treated as blank, so this draft is no
  // note.
  ok("save_note_draft", {{"id", note}, {"body", " \n\t \r\n"}});
  serve({event_at("a", "2025-03-10T09:00:00.000Z", 50, {person("mailto:ann@example.com")})});
  add_notes("a", "2025-03-10T09:00:00.000Z", "2025-03-10T09:50:00.000Z", Json::array(), s);
  // Both commands must agree on what a note is, or one session would show as written in one list
  // and unwritten in the other.
  EXPECT_EQ(meetings()["today"][0]["session"]["has_note"], false);
  EXPECT_EQ(today()["sessions"][0]["has_note"], false);
}

// ---- today and today_meetings ----

TEST_F(CalendarCommandsTest, MeetingsSplitAtTheStartOfTheDay) {
  const int64_t ann = client("Ann", "ann@example.com");
  // Linked below to a past meeting that already has its note, so that meeting must not be asked
  // for again.
  const int64_t written = session_at(ann, "2025-03-05T09:00:00.000Z");
  write_note(written, "Done.");
  const int64_t unwritten = session_at(ann, "2025-03-06T09:00:00.000Z");
  // Takes the start before the id, the reverse of event_at. Without Ann the meeting has no
  // attendees, so a link is the one thing that can tie it to a client.
  auto at = [](const char* start, const char* id, bool with_ann = true) {
    return event_at(id, start, 50, with_ann ? std::vector<SourceParticipant>{person("mailto:ann@example.com")}
                                            : std::vector<SourceParticipant>{});
  };
  SourceEvent cancelled = at("2025-03-03T09:00:00.000Z", "cancelled");
  cancelled.cancelled = true;
  SourceEvent cancelled_today = at("2025-03-10T11:00:00.000Z", "cancelled-today");
  cancelled_today.cancelled = true;
  // Past meetings need a note when they are not cancelled, have a client or a linked session, and
  // have no written note yet. "nobody" has neither client nor link and falls out, and
  // "second-before" lies one second before the day starts.
  serve({cancelled, at("2025-03-05T09:00:00.000Z", "linked-written", false),
         at("2025-03-06T09:00:00.000Z", "linked-unwritten", false), at("2025-03-07T09:00:00.000Z", "clients"),
         at("2025-03-08T09:00:00.000Z", "nobody", false), at("2025-03-09T23:59:59.000Z", "second-before"),
         at(DAY, "at-from", false), cancelled_today});
  add_notes("linked-written", "2025-03-05T09:00:00.000Z", "2025-03-05T09:50:00.000Z", Json::array(), written);
  add_notes("linked-unwritten", "2025-03-06T09:00:00.000Z", "2025-03-06T09:50:00.000Z", Json::array(), unwritten);

  Json answer = meetings(DAY, NEXT_DAY, TWO_WEEKS_BEFORE);
  std::vector<std::string> today_ids, to_write_ids;
  for (const Json& m : answer["today"]) today_ids.push_back(m["event_id"]);
  for (const Json& m : answer["to_write"]) to_write_ids.push_back(m["event_id"]);
  // The present day is not filtered that way: a meeting without clients and a cancelled one both
  // stay. A start exactly at from belongs to today.
  EXPECT_EQ(today_ids, (std::vector<std::string>{"at-from", "cancelled-today"}));
  EXPECT_EQ(to_write_ids, (std::vector<std::string>{"linked-unwritten", "clients", "second-before"}));
  // Includes the session with the written note, though its meeting is in neither list. The linked
  // ids cover the whole span read from since to to.
  EXPECT_EQ(answer["linked"], Json::array({written, unwritten}));
}

TEST_F(CalendarCommandsTest, TodayListsTheDayAndTheNotesToWrite) {
  const int64_t ann = client("Ann", "ann@example.com");
  // Starts exactly at from, which is part of the day. The session created next starts at to, which
  // is not.
  const int64_t at_from = session_at(ann, DAY);
  session_at(ann, NEXT_DAY);  // starts exactly at `to`
  // An unrecorded attendance counts as a note to write. The sessions that follow each miss one
  // condition: cancelled, not attended, imported, binned or already written.
  const int64_t blank_note = session_at(ann, "2025-03-03T09:00:00.000Z");
  ok("update_session_field", {{"id", blank_note}, {"field", "attendance"}, {"value", nullptr}});
  const int64_t cancelled = session_at(ann, "2025-03-03T10:00:00.000Z");
  ok("update_session_field", {{"id", cancelled}, {"field", "attendance"}, {"value", "cancelled"}});
  const int64_t absent = session_at(ann, "2025-03-03T11:00:00.000Z");
  ok("update_session_field", {{"id", absent}, {"field", "attendance"}, {"value", "did_not_attend"}});
  const int64_t imported = session_at(ann, "2025-03-03T12:00:00.000Z");
  // Set by SQL, past the commands; a legacy_id is what marks a session as imported.
  exec("UPDATE sessions SET legacy_id = 'old-7' WHERE id = " + std::to_string(imported));
  const int64_t binned = session_at(ann, "2025-03-03T13:00:00.000Z");
  ok("bin_session", {{"id", binned}, {"restore", false}});
  const int64_t written = session_at(ann, "2025-03-03T14:00:00.000Z");
  write_note(written, "Notes.");
  const int64_t today_written = session_at(ann, "2025-03-10T15:00:00.000Z");
  write_note(today_written, "Notes.");

  Json answer = today(DAY, NEXT_DAY, TWO_WEEKS_BEFORE);
  EXPECT_EQ(members(answer), (std::vector<std::string>{"sessions", "to_write"}));
  // Today's written session stays in the list, because here has_note is shown and not used as a
  // filter.
  ASSERT_EQ(answer["sessions"].size(), 2u);
  EXPECT_EQ(answer["sessions"][0]["id"], at_from);
  EXPECT_EQ(answer["sessions"][0]["has_note"], false);
  EXPECT_EQ(answer["sessions"][1]["has_note"], true);
  EXPECT_EQ(members(answer["sessions"][0]),
            (std::vector<std::string>{"id", "starts_at", "duration_minutes", "attendance", "people", "has_note"}));
  ASSERT_EQ(answer["to_write"].size(), 1u);
  EXPECT_EQ(answer["to_write"][0]["id"], blank_note);
  EXPECT_EQ(answer["to_write"][0]["has_note"], false);
  // With since equal to from there are no earlier days, so even the session without a note is left
  // out.
  EXPECT_EQ(today(DAY, NEXT_DAY, DAY)["to_write"], Json::array());
}

// ---- notes for a meeting ----

TEST_F(CalendarCommandsTest, AddNotesMakesOrReusesOneLinkedSession) {
  const int64_t ann = client("Ann");
  const int64_t bob = client("Bob");
  const char* start = "2025-03-10T09:00:00.000Z";
  // 50 minutes and 59 seconds. The length is cut to whole minutes, so 3059 seconds are stored as
  // 50.
  const char* end = "2025-03-10T09:50:59.000Z";

  // Bob is passed twice and must become one attendee, or the attendee check below would show his
  // id twice.
  const int64_t made = add_notes("ev-1", start, end, Json::array({bob, ann, bob}));
  EXPECT_EQ(text("SELECT starts_at || '|' || duration_minutes || '|' || attendance FROM sessions WHERE id = " +
                 std::to_string(made)),
            std::string(start) + "|50|attended");
  // The inner query sorts by contact id so that the joined text does not depend on the order of
  // insertion.
  EXPECT_EQ(text("SELECT group_concat(contact_id) FROM (SELECT contact_id FROM session_attendees WHERE session_id = " +
                 std::to_string(made) + " ORDER BY contact_id)"),
            std::to_string(ann) + "," + std::to_string(bob));
  // The new session comes with one empty note, ready to be written in.
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE body = '' AND session_id = " + std::to_string(made)), 1);
  // Again, with other arguments: the same session, nothing new.
  const int64_t entries = change_log_entries();
  // Session 999 does not exist and the client list is empty, yet the call succeeds: a live link
  // for this event and start is found before the other arguments are judged.
  EXPECT_EQ(add_notes("ev-1", start, end, Json::array(), 999), made);
  EXPECT_EQ(change_log_entries(), entries);
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 1);
  // Links are not change-logged.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE table_name = 'session_calendar_links'"), 0);

  // Binned: the stale link goes, a new session is made and linked.
  ok("bin_session", {{"id", made}, {"restore", false}});
  // A link to a binned session does not hold the meeting, so the call needs clients again and
  // makes a second session.
  const int64_t again = add_notes("ev-1", start, end, Json::array({ann}));
  EXPECT_NE(again, made);
  EXPECT_EQ(count("SELECT count(*) FROM session_calendar_links WHERE session_id = " + std::to_string(made)), 0);
  // Only the link was removed; the binned session itself is still stored and could be restored.
  EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE id = " + std::to_string(made)), 1);

  // useSession: a live, unlinked session is linked as it is.
  const int64_t chosen = session_at(ann, "2025-03-11T09:00:00.000Z");
  // The client list may be empty here, because the chosen session already has its people.
  EXPECT_EQ(add_notes("ev-2", "2025-03-11T09:00:00.000Z", "2025-03-11T10:00:00.000Z", Json::array(), chosen), chosen);
  EXPECT_EQ(text("SELECT starts_at || '|' || duration_minutes FROM sessions WHERE id = " + std::to_string(chosen)),
            "2025-03-11T09:00:00.000Z|60");
  // A session can be linked to one meeting at a time, and this one now belongs to ev-2.
  EXPECT_EQ(add_notes_error("ev-3", start, end, Json::array(), chosen),
            "That session is in the bin or already linked to another meeting.");
}

// A usable length lies from 1 minute to 1440, one whole day. Anything else takes the default
// session length instead of failing, while the other arguments are checked strictly.
TEST_F(CalendarCommandsTest, AddNotesLengthsAndRefusals) {
  const int64_t ann = client("Ann");
  struct Length {
    const char* end;
    int64_t minutes;
  };
  // Zero, a negative length and an unreadable end all give 60. Exactly 24 hours is kept as 1440,
  // but one minute more, 1441, falls back to 60.
  const Length lengths[] = {
      {"2025-03-10T09:50:00.000Z", 50}, {"2025-03-10T09:00:00.000Z", 60}, {"2025-03-10T08:00:00.000Z", 60},
      {"not a time", 60},               {"2025-03-11T09:00:00.000Z", 1440}, {"2025-03-11T09:01:00.000Z", 60},
  };
  int n = 0;
  for (const Length& l : lengths) {
    // A new event id for each row; with a repeated one the call would return the session linked
    // before and the new end would not be looked at.
    std::string event = "len-" + std::to_string(n++);
    int64_t id = add_notes(event.c_str(), "2025-03-10T09:00:00.000Z", l.end, Json::array({ann}));
    EXPECT_EQ(count("SELECT duration_minutes FROM sessions WHERE id = " + std::to_string(id)), l.minutes) << l.end;
  }
  // The fallback is the user's own setting, so the same unreadable end now gives 45.
  ok("set_session_minutes", {{"minutes", 45}});
  EXPECT_EQ(count("SELECT duration_minutes FROM sessions WHERE id = " +
                  std::to_string(add_notes("len-x", "2025-03-10T09:00:00.000Z", "x", Json::array({ann})))),
            45);

  const int64_t gone = client("Gone");
  ok("bin_client", {{"id", gone}, {"restore", false}});
  // Both counts are taken before the refusals, so that anything a refused call left behind can be
  // seen afterwards.
  const int64_t sessions = count("SELECT count(*) FROM sessions");
  const int64_t entries = change_log_entries();
  struct Refusal {
    const char* event;
    const char* start;
    Json clients;
    Json use_session;
    const char* text;
  };
  // An identifier of blanks is as good as none. One binned or unknown client refuses the whole
  // list even when Ann is fine. An unreadable start is refused, although an unreadable end is
  // accepted, because a session cannot be placed without its start.
  const Refusal refusals[] = {
      {"   ", "2025-03-10T09:00:00.000Z", Json::array({ann}), nullptr, "That meeting has no identifier."},
      {"", "2025-03-10T09:00:00.000Z", Json::array({ann}), nullptr, "That meeting has no identifier."},
      {"r", "2025-03-10T09:00:00.000Z", Json::array(), nullptr, "Choose a client for this meeting first."},
      {"r", "2025-03-10T09:00:00.000Z", Json::array({ann, gone}), nullptr,
       "A client for this meeting isn't there any more."},
      {"r", "2025-03-10T09:00:00.000Z", Json::array({ann, 9999}), nullptr,
       "A client for this meeting isn't there any more."},
      {"r", "lunchtime", Json::array({ann}), nullptr, "That meeting has no start time."},
      {"r", "2025-03-10T09:00:00.000Z", Json::array({ann}), 9999,
       "That session is in the bin or already linked to another meeting."},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(add_notes_error(r.event, r.start, "2025-03-10T10:00:00.000Z", r.clients, r.use_session), r.text);
  }
  // The refusals must leave no session, no change-log entry and no link.
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), sessions);
  EXPECT_EQ(change_log_entries(), entries);
  EXPECT_EQ(count("SELECT count(*) FROM session_calendar_links WHERE event_id = 'r'"), 0);

  // A failure after the stale link is dropped puts the link back.
  const int64_t linked = add_notes("back", "2025-03-10T09:00:00.000Z", "2025-03-10T10:00:00.000Z", Json::array({ann}));
  ok("bin_session", {{"id", linked}, {"restore", false}});
  EXPECT_EQ(add_notes_error("back", "2025-03-10T09:00:00.000Z", "x", Json::array({gone})),
            "A client for this meeting isn't there any more.");
  EXPECT_EQ(count("SELECT count(*) FROM session_calendar_links WHERE session_id = " + std::to_string(linked)), 1);
  // Taken out of the bin, the kept link counts again.
  ok("bin_session", {{"id", linked}, {"restore", true}});
  // No clients and an unreadable end would not be enough for a new session, so getting the old id
  // back shows that the restored link was used.
  EXPECT_EQ(add_notes("back", "2025-03-10T09:00:00.000Z", "x", Json::array()), linked);
}

// ---- settings ----

TEST_F(CalendarCommandsTest, SettingsKeepTheChoiceAndTheOwnAddresses) {
  // Choosing nothing is stored as an empty list and does not remove the setting.
  EXPECT_EQ(ok("set_calendars", {{"ids", Json::array()}}), nullptr);
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'calendar_ids'"), "[]");
  // The choice is kept as given: duplicates, order and ids that no calendar has. The quotation
  // mark in one id checks that the stored text is properly escaped JSON.
  ok("set_calendars", {{"ids", {"b", "a\"1", "b", "nowhere"}}});
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'calendar_ids'"), R"(["b","a\"1","b","nowhere"])");

  // The first two entries are the same address after trimming, lower-casing and removing mailto:,
  // so one remains. The blank entry is dropped without an error.
  EXPECT_EQ(ok("set_own_emails", {{"emails", {"  Me@Example.COM ", "mailto:me@example.com", "", "you@example.org"}}}),
            Json::parse(R"(["me@example.com","you@example.org"])"));
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'calendar_own_emails'"), "me@example.com\nyou@example.org");
  // The message names the first bad entry, trimmed, and says nothing of the later "x".
  EXPECT_EQ(error("set_own_emails", {{"emails", {"ok@example.com", " not an address ", "x"}}}),
            "“not an address” isn't an email address.");
  // The valid first address was not stored either: one bad entry leaves the earlier list
  // untouched.
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'calendar_own_emails'"), "me@example.com\nyou@example.org");

  test::FakeCalendarState state;
  // A calendar without an id cannot be chosen and is left out. One without a title is kept with an
  // empty title.
  state.calendars = {{std::string("w2"), std::string("work"), std::string("Bravo")},
                     {std::string("h"), std::string("Home"), std::nullopt},
                     {std::nullopt, std::string("no id"), std::nullopt},
                     {std::string("w1"), std::nullopt, std::string("Alpha")}};
  calendar.set(state);
  Json settings = ok("calendar_settings");
  // Sorted by account with the missing account first: Home, then Alpha, then Bravo. The chosen ids
  // come back as stored, even though none of them is among the listed calendars.
  EXPECT_EQ(settings, Json::parse(R"({"status":"full","calendars":[{"id":"h","title":"Home","account":null},
      {"id":"w1","title":"","account":"Alpha"},{"id":"w2","title":"work","account":"Bravo"}],
      "chosen":["b","a\"1","b","nowhere"],"own_emails":["me@example.com","you@example.org"],"problem":null})"));

  EXPECT_EQ(ok("set_own_emails", {{"emails", Json::array()}}), Json::array());
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'calendar_own_emails'"), "");

  // Without access the list is empty and the status is given.
  state.access = CalendarAccess::Denied;
  calendar.set(state);
  // The fake still holds its calendars, so the empty list comes from the refused access.
  EXPECT_EQ(ok("calendar_settings")["calendars"], Json::array());
  EXPECT_EQ(ok("calendar_settings")["status"], "denied");
}

TEST_F(CalendarCommandsTest, ConnectAnswersTheSettingsOrTheRefusal) {
  test::FakeCalendarState state;
  state.access = CalendarAccess::Denied;
  // A plain no from the user is not an error; the command answers the settings with the status as
  // it now stands.
  state.request_answer = false;
  calendar.set(state);
  EXPECT_EQ(ok("connect_calendar")["status"], "denied");
  // When the request itself fails with a message, that message is passed on as the error; without
  // one the command uses its own sentence.
  state.request_answer = std::unexpected(AccessRequestFailure{"The system said no."});
  calendar.set(state);
  EXPECT_EQ(error("connect_calendar"), "The system said no.");
  state.request_answer = std::unexpected(AccessRequestFailure{std::nullopt});
  calendar.set(state);
  EXPECT_EQ(error("connect_calendar"), "The calendar request was interrupted.");
  state.access = CalendarAccess::Full;
  state.request_answer = true;
  state.calendars = {{std::string("c"), std::string("Cal"), std::nullopt}};
  calendar.set(state);
  // After access is granted, the answer already lists the calendars, so no separate settings call
  // is needed.
  EXPECT_EQ(ok("connect_calendar")["calendars"].size(), 1u);
}

// today reads each list, and the attendees of its window, in one query
// each. On a varied practice it answers what the rules give when every
// session is looked at on its own: live; in the window; for to_write not
// imported, attended or unrecorded, and without a note (a live note whose
// draft, else body, is not blank); with its live attendees by lower-cased
// first name, then id; left out when it has none.
TEST_F(CalendarCommandsTest, TodayAnswersWhatTheRulesGiveSessionBySession) {
  // The modulo rules make a fixed but varied set. Starts step by 97 minutes within 30240, that is
  // 21 days from 20 February: session 1 starts at 01:37 that day and session 312 wraps round to
  // 00:24. UNION drops an attendee named twice. Note 30 has the body 'Written.' under a blank
  // draft and counts as unwritten; note 5 has an empty body under 'A draft.' and counts as
  // written.
  exec(R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
INSERT INTO contacts (id, first_name, last_name, source, deleted_at)
  SELECT 100 + i, CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN 'ann' WHEN 2 THEN 'Ann' WHEN 3 THEN 'Bob' ELSE 'Álvaro' END,
         'Last' || i, 'typed', CASE WHEN i % 7 = 0 THEN '2025-01-01T00:00:00.000Z' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO sessions (id, starts_at, duration_minutes, attendance, legacy_id, deleted_at)
  SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2025-02-20', '+' || (i * 97 % 30240) || ' minutes'),
         CASE WHEN i % 6 = 0 THEN NULL ELSE 50 END,
         CASE i % 4 WHEN 0 THEN 'attended' WHEN 1 THEN NULL WHEN 2 THEN 'cancelled' ELSE 'did_not_attend' END,
         CASE WHEN i % 9 = 0 THEN 9000 + i END, CASE WHEN i % 13 = 0 THEN '2025-03-01T00:00:00.000Z' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO session_attendees (session_id, contact_id)
  SELECT i, 101 + i % 30 FROM n UNION SELECT i, 101 + (i * 7) % 30 FROM n WHERE i % 3 = 0
  UNION SELECT i, 101 + (i * 11) % 30 FROM n WHERE i % 5 = 0;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO notes (id, session_id, body, deleted_at)
  SELECT i, i, CASE i % 3 WHEN 0 THEN 'Written.' WHEN 1 THEN ' ' || char(9) || char(10) || char(13) ELSE '' END,
         CASE WHEN i % 11 = 0 THEN '2025-03-01T00:00:00.000Z' END FROM n WHERE i % 8 <> 7;
INSERT INTO notes (id, session_id, body) SELECT 1000 + id, id, 'A second note.' FROM sessions WHERE id % 17 = 1;
INSERT INTO note_drafts (note_id, body) SELECT id, CASE WHEN id % 2 = 0 THEN '  ' ELSE 'A draft.' END
  FROM notes WHERE id < 1000 AND id % 5 = 0;
COMMIT;
)");
  // Every session, note, draft and live attendee as stored.
  struct Stored {
    // Holds the session in the form the command answers, so it can be copied straight into the
    // expected lists. The flags beside it serve only for choosing.
    DaySession day;
    bool live = false;
    bool imported = false;
    bool written = false;
  };
  std::map<int64_t, Stored> stored;
  // A failed ASSERT here leaves this lambda and not the test, which goes on with whatever rows
  // were stored.
  auto rows = [&](std::string_view sql, const std::function<void(Statement&)>& each) {
    auto st = prepare_bound(db().connection(), sql, {});
    ASSERT_TRUE(st);
    ASSERT_TRUE(for_each_row(*st, each));
  };
  // Must run before the attendee query, because it assigns the whole day and would wipe any people
  // already gathered.
  rows("SELECT id, starts_at, duration_minutes, attendance, legacy_id IS NOT NULL, deleted_at IS NULL FROM sessions",
       [&](Statement& row) {
         Stored& s = stored[row.column_int64(0)];
         s.day = {row.column_int64(0), row.column_text(1), row.column_optional_int64(2), row.column_optional_text(3), {}, false};
         s.imported = row.column_int64(4) != 0;
         s.live = row.column_int64(5) != 0;
       });
  // A draft replaces the body even when it is blank. A session can have two live notes; the flag
  // is only ever set to true, so one note with text is enough.
  rows("SELECT n.session_id, coalesce(d.body, n.body) FROM notes n LEFT JOIN note_drafts d ON d.note_id = n.id "
       "WHERE n.deleted_at IS NULL",
       [&](Statement& row) {
         const std::string text = row.column_text(1);
         if (text.find_first_not_of(" \t\n\r") != std::string::npos) stored[row.column_int64(0)].written = true;
       });
  rows("SELECT a.session_id, c.id, c.first_name, c.last_name FROM session_attendees a "
       "JOIN contacts c ON c.id = a.contact_id WHERE c.deleted_at IS NULL",
       [&](Statement& row) {
         stored[row.column_int64(0)].day.people.push_back(
             {row.column_int64(1), row.column_optional_text(2), row.column_optional_text(3)});
       });
  // Lowers the letters A to Z and leaves other bytes alone, so 'Álvaro' sorts after the plain
  // names. A missing name counts as empty and comes first. The id decides between 'ann' and 'Ann',
  // which are equal once lowered.
  auto lowered = [](const PersonRef& p) {
    std::string name = p.first_name.value_or("");
    for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return std::pair(name, p.id);
  };
  // The pointers stay valid because a std::map does not move its elements, and nothing is added
  // after this.
  std::vector<Stored*> by_start;
  for (auto& [id, s] : stored) {
    std::sort(s.day.people.begin(), s.day.people.end(),
              [&](const PersonRef& a, const PersonRef& b) { return lowered(a) < lowered(b); });
    // A session whose attendees are all binned has no people left and belongs in neither list.
    if (s.live && !s.day.people.empty()) by_start.push_back(&s);
  }
  std::sort(by_start.begin(), by_start.end(), [](const Stored* a, const Stored* b) {
    return std::pair(a->day.starts_at, a->day.id) < std::pair(b->day.starts_at, b->day.id);
  });

  TodaySessions expected;
  for (const Stored* s : by_start) {
    if (s->day.starts_at >= DAY && s->day.starts_at < NEXT_DAY) {
      expected.sessions.push_back(s->day);
      // Set on the copy in the expected list. Entries of to_write keep false, which is right
      // because a written session is not let in there.
      expected.sessions.back().has_note = s->written;
    }
    // An unrecorded attendance is treated as attended.
    const bool attended = s->day.attendance.value_or("attended") == "attended";
    if (s->day.starts_at >= TWO_WEEKS_BEFORE && s->day.starts_at < DAY && !s->imported && attended && !s->written) {
      expected.to_write.push_back(s->day);
    }
  }
  // Guards the comparison below: if the data drifted out of the windows, two nearly empty answers
  // would agree without showing anything.
  ASSERT_GT(expected.sessions.size(), 5u);
  ASSERT_GT(expected.to_write.size(), 20u);
  // Both sides use the same JSON form, so a difference means another choice of sessions, order,
  // people or has_note.
  EXPECT_EQ(today(DAY, NEXT_DAY, TWO_WEEKS_BEFORE), today_sessions_json(expected));
}

}  // namespace
}  // namespace orrimel
