// The calendar service for real: a private session bus that activates the
// installed source registry and calendar factory, over sources and a
// calendar file written before the first call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "calendar/calendar_read.h"
#include "calendar/time_text.h"
#include "platform/linux/calendar_eds.h"
#include "support/calendar_bus.h"
#include "support/temp_dir.h"

namespace orrimel {
namespace {

// One event for each case. The series counts five Mondays from 17 March: 24 March is excluded and
// 7 April is moved by the second series-1 entry, which leaves 17 and 31 March, 8 and 14 April. The
// floating event has no zone, a summary of blanks only and a link followed by a full stop. The
// three edge events lie around the range from 09:00 to 12:00 on 20 March.
constexpr const char* FIXTURE_ICS = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//orrimel tests//EN
BEGIN:VEVENT
UID:series-1
DTSTAMP:20250101T000000Z
DTSTART;TZID=Europe/London:20250317T090000
DTEND;TZID=Europe/London:20250317T095000
RRULE:FREQ=WEEKLY;COUNT=5
EXDATE;TZID=Europe/London:20250324T090000
SUMMARY:Weekly with Ann
LOCATION:https://acme.zoom.us/j/1
ATTENDEE;CUTYPE=INDIVIDUAL:mailto:Ann@Example.com
ATTENDEE;CUTYPE=ROOM:mailto:room@example.com
ATTENDEE;CUTYPE=RESOURCE:mailto:projector@example.com
ATTENDEE;CUTYPE=GROUP:mailto:team@example.com
ATTENDEE:mailto:me@example.com
ATTENDEE;CUTYPE=UNKNOWN:mailto:who@example.com
ORGANIZER:mailto:org@example.com
END:VEVENT
BEGIN:VEVENT
UID:series-1
DTSTAMP:20250101T000000Z
RECURRENCE-ID;TZID=Europe/London:20250407T090000
DTSTART;TZID=Europe/London:20250408T140000
DTEND;TZID=Europe/London:20250408T145000
SUMMARY:Weekly with Ann (moved)
END:VEVENT
BEGIN:VEVENT
UID:all-day
DTSTAMP:20250101T000000Z
DTSTART;VALUE=DATE:20250318
DTEND;VALUE=DATE:20250319
SUMMARY:Conference
END:VEVENT
BEGIN:VEVENT
UID:floating
DTSTAMP:20250101T000000Z
DTSTART:20250401T100000
DTEND:20250401T110000
SUMMARY:   
DESCRIPTION:Notes line https://meet.google.com/abc-defg-hij.
END:VEVENT
BEGIN:VEVENT
UID:cancelled
DTSTAMP:20250101T000000Z
DTSTART:20250319T150000Z
DTEND:20250319T160000Z
STATUS:CANCELLED
SUMMARY:Called off
URL:https://example.org/info
END:VEVENT
BEGIN:VEVENT
UID:edge-before
DTSTAMP:20250101T000000Z
DTSTART:20250320T080000Z
DTEND:20250320T090000Z
SUMMARY:Ends at the start
END:VEVENT
BEGIN:VEVENT
UID:edge-span
DTSTAMP:20250101T000000Z
DTSTART:20250320T083000Z
DTEND:20250320T093000Z
SUMMARY:Spans the start
END:VEVENT
BEGIN:VEVENT
UID:edge-after
DTSTAMP:20250101T000000Z
DTSTART:20250320T120000Z
DTEND:20250320T130000Z
SUMMARY:Starts at the end
END:VEVENT
END:VCALENDAR
)";

// Its one event starts at 10:00, between edge-span at 08:30 and edge-after at 12:00, so a merged
// read shows whether the two calendars are sorted together.
constexpr const char* HOME_ICS = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//orrimel tests//EN
BEGIN:VEVENT
UID:home-1
DTSTAMP:20250101T000000Z
DTSTART:20250320T100000Z
DTEND:20250320T110000Z
SUMMARY:At home
END:VEVENT
END:VCALENDAR
)";

// One bus for the whole program, seeded before the service starts.
class CalendarService : public ::testing::Environment {
 public:
  void SetUp() override {
    // Set before the bus starts and before any local time is read. The floating and all-day events
    // have no zone of their own, so their expected UTC times hold only for London.
    setenv("TZ", "Europe/London", 1);
    // Has no [Calendar] group, so it serves only as the parent whose display name becomes the
    // account of cal-work.
    bus.write_source("acct-a", "[Data Source]\nDisplayName=Account A\nEnabled=true\nParent=\n");
    bus.write_source("cal-work",
                     "[Data Source]\nDisplayName=Work\nEnabled=true\nParent=acct-a\n\n[Calendar]\nBackendName=local\n");
    bus.write_source("cal-home", "[Data Source]\nDisplayName=home\nEnabled=true\nParent=\n\n[Calendar]\nBackendName=local\n");
    bus.write_source("me", "[Data Source]\nDisplayName=Me\nEnabled=true\nParent=\n\n[Mail Identity]\nAddress=Me@Example.com\n");
    bus.write_calendar("cal-work", FIXTURE_ICS);
    bus.write_calendar("cal-home", HOME_ICS);
    // Comes last, because the sources and calendar files must exist when the service first reads
    // them.
    bus.start();
  }
  test::CalendarBus bus{test::CalendarBus::Service::Available};
};

// Runs while globals are initialized, before any test. Googletest takes ownership of the
// environment and calls its SetUp once, ahead of all tests.
const ::testing::Environment* const service = ::testing::AddGlobalTestEnvironment(new CalendarService);

// For literals in the expected format only, as the parse result is dereferenced without a check.
int64_t at(const char* text) { return *parse_utc_timestamp(text); }

// The part of an event that the range tests compare. The two flags default to false, so most
// expected rows can leave them out.
struct Seen {
  std::string id;
  std::string starts_at;
  std::string ends_at;
  bool all_day = false;
  bool cancelled = false;
  bool operator==(const Seen&) const = default;
};

// Googletest prints values through this operator, so a failed comparison shows readable rows
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.id << " " << s.starts_at << " " << s.ends_at << (s.all_day ? " all-day" : "")
             << (s.cancelled ? " cancelled" : "");
}

// Takes the same steps for each range test: fetch the raw events, turn them into records, sort
// them by start. A failed fetch is recorded as a test failure and gives an empty list, so the
// caller can go on.
std::vector<CalendarEvent> read_range(EdsCalendarSource& source, std::vector<std::string> ids, const char* since,
                                      const char* to) {
  auto events = source.events(ids, at(since), at(to));
  EXPECT_TRUE(events.has_value()) << (events ? "" : events.error().text);
  std::vector<CalendarEvent> out;
  if (!events) return out;
  for (const SourceEvent& e : *events) {
    // Events that yield no record are left out without a failure, so a missing row shows up only
    // in the caller's comparison.
    if (auto record = read_source_event(e)) out.push_back(std::move(*record));
  }
  // The tests compare whole lists in order, and this keeps them independent of the order in which
  // the source delivers events.
  sort_events_by_start(out);
  return out;
}

std::vector<Seen> seen(const std::vector<CalendarEvent>& events) {
  std::vector<Seen> out;
  for (const CalendarEvent& e : events) out.push_back({e.event_id, e.starts_at, e.ends_at, e.all_day, e.cancelled});
  return out;
}

TEST(CalendarService, StatusIsFullAndCalendarsCarryTheirAccounts) {
  EdsCalendarSource source;
  auto status = source.status();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, CalendarAccess::Full);
  EXPECT_EQ(source.request_access(), true);
  auto calendars = source.calendars();
  ASSERT_TRUE(calendars.has_value());
  std::vector<CalendarInfo> infos;
  for (const SourceCalendar& c : *calendars) {
    if (auto info = read_calendar_info(c)) infos.push_back(*info);
  }
  // Returns an empty optional for an unknown id, which lets the checks below also prove that a
  // source is not listed.
  auto find = [&](const std::string& id) -> std::optional<CalendarInfo> {
    for (const CalendarInfo& info : infos) {
      if (info.id == id) return info;
    }
    return std::nullopt;
  };
  // The third field is the parent's display name, not its id. cal-home has an empty Parent and
  // therefore no account.
  EXPECT_EQ(find("cal-work"), (CalendarInfo{"cal-work", "Work", std::string("Account A")}));
  EXPECT_EQ(find("cal-home"), (CalendarInfo{"cal-home", "home", std::nullopt}));
  EXPECT_FALSE(find("acct-a").has_value());  // an account is no calendar
  EXPECT_FALSE(find("me").has_value());
}

TEST(CalendarService, OccurrencesOfTheFixtureCalendar) {
  EdsCalendarSource source;
  struct Range {
    const char* since;
    const char* to;
    std::vector<Seen> expected;
  };
  // Expected times are in UTC. London equals UTC until 30 March and is an hour ahead afterwards,
  // so the 09:00 series is 09:00Z on 17 March but 08:00Z on 31 March. The moved occurrence at
  // 14:00 local time on 8 April is 13:00Z. The last range covers only the excluded day and has to
  // come back empty.
  const Range ranges[] = {
      // The weekly series across the change to summer time on 30 March: the
      // excluded 24 March is missing, 7 April moved to the 8th at 15:00.
      {"2025-03-16T00:00:00.000Z", "2025-04-20T00:00:00.000Z",
       {{"series-1", "2025-03-17T09:00:00.000Z", "2025-03-17T09:50:00.000Z"},
        {"all-day", "2025-03-18T00:00:00.000Z", "2025-03-19T00:00:00.000Z", true},
        {"cancelled", "2025-03-19T15:00:00.000Z", "2025-03-19T16:00:00.000Z", false, true},
        {"edge-before", "2025-03-20T08:00:00.000Z", "2025-03-20T09:00:00.000Z"},
        {"edge-span", "2025-03-20T08:30:00.000Z", "2025-03-20T09:30:00.000Z"},
        {"edge-after", "2025-03-20T12:00:00.000Z", "2025-03-20T13:00:00.000Z"},
        {"series-1", "2025-03-31T08:00:00.000Z", "2025-03-31T08:50:00.000Z"},
        {"floating", "2025-04-01T09:00:00.000Z", "2025-04-01T10:00:00.000Z"},
        {"series-1", "2025-04-08T13:00:00.000Z", "2025-04-08T13:50:00.000Z"},
        {"series-1", "2025-04-14T08:00:00.000Z", "2025-04-14T08:50:00.000Z"}}},
      // The range edges: an event ending at the start and one starting at the
      // end are left out; one spanning the start is in.
      {"2025-03-20T09:00:00.000Z", "2025-03-20T12:00:00.000Z",
       {{"edge-span", "2025-03-20T08:30:00.000Z", "2025-03-20T09:30:00.000Z"}}},
      {"2025-03-24T00:00:00.000Z", "2025-03-25T00:00:00.000Z", {}},
  };
  for (const Range& r : ranges) {
    // The start text is added to the failure message to tell which range went wrong.
    EXPECT_EQ(seen(read_range(source, {"cal-work"}, r.since, r.to)), r.expected) << r.since;
  }
  // Two calendars, and ids that name none or no calendar, in one read.
  EXPECT_EQ(seen(read_range(source, {"nowhere", "cal-home", "acct-a", "cal-work"}, "2025-03-20T09:00:00.000Z",
                            "2025-03-20T12:00:00.000Z")),
            (std::vector<Seen>{{"edge-span", "2025-03-20T08:30:00.000Z", "2025-03-20T09:30:00.000Z"},
                               {"home-1", "2025-03-20T10:00:00.000Z", "2025-03-20T11:00:00.000Z"}}));
}

TEST(CalendarService, TextsAttendeesAndOrganizer) {
  EdsCalendarSource source;
  // Ends before 8 April, so the moved occurrence with its different title stays out. Of the two
  // series-1 events left, 17 and 31 March, find returns the earlier one, since the list is sorted.
  auto events = read_range(source, {"cal-work"}, "2025-03-17T00:00:00.000Z", "2025-04-02T00:00:00.000Z");
  // Points into events, which must stay unchanged while the results are in use.
  auto find = [&](const std::string& id) -> const CalendarEvent* {
    for (const CalendarEvent& e : events) {
      if (e.event_id == id) return &e;
    }
    return nullptr;
  };
  const CalendarEvent* series = find("series-1");
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->title, "Weekly with Ann");
  EXPECT_EQ(series->call_url, "https://acme.zoom.us/j/1");
  // Attendees keep the order of the file and the organizer comes last. An attendee without CUTYPE
  // counts as a person, and the true flag marks the address of the mail identity seeded in SetUp.
  EXPECT_EQ(series->participants, (std::vector<EventParticipant>{{"mailto:Ann@Example.com", "person", false},
                                                                 {"mailto:room@example.com", "room", false},
                                                                 {"mailto:projector@example.com", "resource", false},
                                                                 {"mailto:team@example.com", "group", false},
                                                                 {"mailto:me@example.com", "person", true},
                                                                 {"mailto:who@example.com", "unknown", false},
                                                                 {"mailto:org@example.com", "person", false}}));
  const CalendarEvent* floating = find("floating");
  ASSERT_NE(floating, nullptr);
  // A summary of blanks gives no title at all, not an empty one.
  EXPECT_EQ(floating->title, std::nullopt);
  // The link comes from the description, without the full stop that ends the sentence there.
  EXPECT_EQ(floating->call_url, "https://meet.google.com/abc-defg-hij");
  EXPECT_TRUE(floating->participants.empty());
  const CalendarEvent* cancelled = find("cancelled");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_EQ(cancelled->title, "Called off");
  EXPECT_EQ(cancelled->call_url, std::nullopt);  // an https link outside the table, not in the location
}

TEST(CalendarService, TheWholeReadThroughTheGuard) {
  test::TempDir folder;
  EdsCalendarSource source;
  std::atomic<uint64_t> readers{0};
  auto read = read_chosen_calendars(source, readers, folder.path(), {"cal-home", "cal-work"},
                                    "2025-03-20T00:00:00.000Z", "2025-03-21T00:00:00.000Z");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->status, CalendarAccess::Full);
  EXPECT_TRUE(read->reading);
  EXPECT_EQ(read->problem, std::nullopt);
  std::vector<std::string> ids;
  for (const CalendarEvent& e : read->events) ids.push_back(e.event_id);
  // Ordered by start across both calendars: 08:00, 08:30, 10:00, 12:00. The request names cal-home
  // first, so the order cannot come from there.
  EXPECT_EQ(ids, (std::vector<std::string>{"edge-before", "edge-span", "home-1", "edge-after"}));
  // The marker file must be gone once a read has finished.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "calendar-reading"));
  CalendarListing listing = list_calendars(source, readers, folder.path());
  EXPECT_EQ(listing.problem, std::nullopt);
  // A lower bound, because the installed registry may list calendars of its own beside the two
  // seeded ones.
  EXPECT_GE(listing.calendars.size(), 2u);

  // Each read lets go of everything it opened: no thread stays behind.
  auto threads = [] {
    // Linux keeps one entry in this directory for each thread of the process.
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  // Counted after a first read and a listing, so threads that the libraries start once and keep
  // are already included.
  const int before = threads();
  // Three rounds make a leak plain: one thread left by each read would raise the count by three.
  for (int i = 0; i < 3; ++i) {
    auto again = read_chosen_calendars(source, readers, folder.path(), {"cal-home", "cal-work"},
                                       "2025-03-20T00:00:00.000Z", "2025-03-21T00:00:00.000Z");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->events.size(), 4u);
  }
  EXPECT_EQ(threads(), before);
}

}  // namespace
}  // namespace orrimel
