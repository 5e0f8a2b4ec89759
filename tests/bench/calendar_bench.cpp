// today_meetings for a day of 30 meetings across 5 calendars of 3,000 events
// each, read from the desktop calendar service on a private session bus, and
// matched against a practice of 2,000 clients. Targets: the first read after
// the service starts (activation included) under 1 s; later reads under
// 150 ms. The calendar read and the matching are reported apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/calendar.h"
#include "bench_practice.h"
#include "calendar/meetings.h"
#include "db/db.h"
#include "platform/linux/calendar_eds.h"
#include "support/calendar_bus.h"

namespace orrimel {
namespace {

constexpr int CALENDARS = 5;
// At 6 a day this fills 500 days, 1 January 2025 to 15 May 2026, so the day being read is a small
// slice of each file. 10 March 2025 is day 68, events 408 to 413 of each calendar.
constexpr int EVENTS_PER_CALENDAR = 3000;
constexpr int PER_DAY = 6;  // per calendar: 30 a day in all
constexpr const char* FROM = "2025-03-10T00:00:00.000Z";
constexpr const char* TO = "2025-03-11T00:00:00.000Z";
constexpr const char* SINCE = "2025-03-10T00:00:00.000Z";

// 3,000 events from 1 January 2025 at 6 a day, 08:00 to 17:00 UTC, each with
// a client and an unknown attendee.
std::string calendar_file(int calendar) {
  std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//orrimel bench//EN\r\n";
  char line[512];
  for (int i = 0; i < EVENTS_PER_CALENDAR; ++i) {
    int day = i / PER_DAY;
    int slot = i % PER_DAY;
    // 1735689600 is 2025-01-01T00:00:00Z. The last two terms stagger the calendars: slot 2 of
    // calendar 3 starts at 8 + 2 + 1 = 11 hours plus 1800 seconds, 11:30. The latest start is
    // 14:30 (slot 5, calendar 3), so no event runs past midnight and each day keeps exactly 30.
    int64_t start = 1735689600 + static_cast<int64_t>(day) * 86400 + (8 + slot + calendar % 2) * 3600 + calendar * 600;
    // `out` must hold 32 bytes, the size strftime is given. The trailing Z marks the time as UTC,
    // which is why gmtime_r is used.
    auto stamp = [](int64_t t, char* out) {
      time_t tt = static_cast<time_t>(t);
      struct tm parts {};
      gmtime_r(&tt, &parts);
      strftime(out, 32, "%Y%m%dT%H%M%SZ", &parts);
    };
    char s[32], e[32];
    stamp(start, s);
    stamp(start + 50 * 60, e);
    // Stays within 1 to 2000, the ids whose addresses the constructor inserts as
    // c<id>@example.org. On the day read, calendars 0, 2 and 4 all give clients 409 to 414 and
    // calendars 1 and 3 give 1409 to 1414, so several meetings share a client.
    int client = 1 + (calendar * EVENTS_PER_CALENDAR + i) % 2000;
    // The UID carries the calendar number because event numbers repeat across calendars. The
    // example.net attendee has no contact, and the organizer is the address stored below as
    // calendar_own_emails. snprintf cuts at 512 bytes, so a longer template needs a larger `line`
    // or it loses its END:VEVENT.
    std::snprintf(line, sizeof line,
                  "BEGIN:VEVENT\r\nUID:c%d-e%d\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:%s\r\nDTEND:%s\r\n"
                  "SUMMARY:Session %d\r\nLOCATION:https://acme.zoom.us/j/%d\r\n"
                  "ATTENDEE;CUTYPE=INDIVIDUAL:mailto:c%d@example.org\r\nATTENDEE:mailto:someone%d@example.net\r\n"
                  "ORGANIZER:mailto:me@example.com\r\nEND:VEVENT\r\n",
                  calendar, i, s, e, i, i, client, i);
    ics += line;
  }
  ics += "END:VCALENDAR\r\n";
  return ics;
}

// Made before the state that is wired to them.
struct CalendarService {
  test::CalendarBus bus{test::CalendarBus::Service::Available};
  EdsCalendarSource source;
};

// The order of the bases matters. CalendarService comes first, so `source` already exists when the
// lambda takes its address during BenchPractice's construction, and it is destroyed only after the
// application state that points to it.
struct Bench : CalendarService, test::BenchPractice {
  std::vector<std::string> ids;

  Bench() : BenchPractice([this](Services& services) { services.calendar = &source; }) {
    // Applies to the whole process, so local-time results do not depend on the machine's zone.
    setenv("TZ", "UTC", 1);
    for (int c = 0; c < CALENDARS; ++c) {
      std::string uid = "bench-" + std::to_string(c);
      bus.write_source(uid, "[Data Source]\nDisplayName=Calendar " + std::to_string(c) +
                                "\nEnabled=true\nParent=\n\n[Calendar]\nBackendName=local\n");
      bus.write_calendar(uid, calendar_file(c));
      ids.push_back(uid);
    }
    Db& db = *app.db.db;
    // One transaction for all rows. 7919 shares no factor with 2000, so every client gets a
    // different first name, out of id order. Session offsets i * 37 % 8000 take each hour from
    // June 2024 to late April 2025 two or three times, so the day being read has stored sessions
    // too. Each client attends ten.
    test::exec(db, R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contacts (id, first_name, last_name, default_fee, source)
  SELECT i, 'First' || (i * 7919 % 2000), 'Last' || i, '80', 'typed' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contact_emails (contact_id, email, is_primary) SELECT i, 'c' || i || '@example.org', 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO sessions (id, starts_at, duration_minutes, attendance)
  SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2024-06-01', '+' || (i * 37 % 8000) || ' hours'), 60, 'attended' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO session_attendees (session_id, contact_id) SELECT i, 1 + (i % 2000) FROM n;
INSERT INTO settings (key, value) VALUES ('calendar_own_emails', 'me@example.com');
COMMIT;
)");
    // Becomes a JSON array of the five uids. It is pasted into the SQL between single quotes,
    // which works because the uids contain none.
    Json chosen = ids;
    test::exec(db, "INSERT INTO settings (key, value) VALUES ('calendar_ids', '" + chosen.dump() + "')");
    // Comes last, once all sources, calendars and settings are written.
    bus.start();
  }
};

// Set by main before any benchmark runs; the BENCHMARK lines below only register the functions.
Bench* bench = nullptr;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_TodayMeetingsWarm(benchmark::State& state) {
  size_t meetings = 0;
  for (auto _ : state) {
    auto answer = read_today_meetings(bench->app, FROM, TO, SINCE);
    if (!answer) state.SkipWithError(answer.error().c_str());
    meetings = answer ? answer->today.size() : 0;
  }
  // The count comes from the last iteration. target_ms is printed beside the result for comparison
  // and enforces nothing.
  state.counters["meetings"] = static_cast<double>(meetings);
  state.counters["target_ms"] = 150;
}

void BM_CalendarReadWarm(benchmark::State& state) {
  for (auto _ : state) {
    auto read = read_calendar_events(bench->app, SINCE, TO);
    // Checks for 5 * 6 = 30 events, so a read that returns too few cannot pass as a fast one.
    if (!read || read->events.size() != CALENDARS * PER_DAY) state.SkipWithError("the read is not the day's 30");
  }
}

void BM_MatchingWarm(benchmark::State& state) {
  // Read once outside the timed loop, so the loop measures only taking the lock and matching.
  auto read = read_calendar_events(bench->app, SINCE, TO);
  if (!read) {
    state.SkipWithError(read.error().c_str());
    return;
  }
  for (auto _ : state) {
    std::lock_guard lock(bench->app.db.mutex);
    auto matched = match_meetings(*bench->app.db.db, read->events);
    if (!matched) state.SkipWithError("matching failed");
  }
}

BENCHMARK(BM_TodayMeetingsWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CalendarReadWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MatchingWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace orrimel

// Written out instead of BENCHMARK_MAIN because the cold read can be measured only once per
// process, before any benchmark has touched the service.
int main(int argc, char** argv) {
  using namespace orrimel;
  static Bench b;
  bench = &b;
  // The cold read: the service is activated by this first call, opens the
  // five calendar files and answers.
  auto started = std::chrono::steady_clock::now();
  auto read = read_calendar_events(b.app, SINCE, TO);
  double read_ms = ms_since(started);
  auto matched_at = std::chrono::steady_clock::now();
  size_t meetings = 0;
  // After a failed read, matching is skipped and `meetings` stays 0, which the exit code below
  // turns into a failure.
  if (read) {
    std::lock_guard lock(b.app.db.mutex);
    auto matched = match_meetings(*b.app.db.db, read->events);
    meetings = matched ? matched->size() : 0;
  }
  double match_ms = ms_since(matched_at);
  std::printf("cold today_meetings: %.1f ms (calendar read %.1f ms, matching %.1f ms), %zu meetings, "
              "%.2f of the 1 s target\n",
              read_ms + match_ms, read_ms, match_ms, meetings, (read_ms + match_ms) / 1000.0);
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Exit code 0 needs a successful cold read that matched exactly 30 meetings; the times do not
  // affect it.
  return read && meetings == 30 ? 0 : 1;
}
