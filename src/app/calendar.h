// The calendar's orchestration over the application state: each step takes
// the database lock only for its database work and never holds it while the
// calendar is asked.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/state.h"
#include "base/result.h"
#include "calendar/calendar_read.h"
#include "calendar/today.h"

namespace orrimel {

// The calendar source of the state, or one that answers "restricted" when
// the application has none.
CalendarSource& calendar_source(AppState& app);

// The chosen calendars read under the database lock, then (lock released)
// the events of [since, to). Fails with "locked", a database error's text or
// "calendar.badTimes".
Result<CalendarRead> read_calendar_events(AppState& app, const std::string& since, const std::string& to);

// today_meetings: the read, then matching under the database lock taken
// again ("locked" when the application locked meanwhile), split at `from`.
Result<TodayMeetings> read_today_meetings(AppState& app, const std::string& from, const std::string& to,
                                          const std::string& since);

// The CalendarSettings answer. Fails with "locked" or a database error's text.
Reply read_calendar_settings(AppState& app);

// Asks for access (on a blocking thread when the state has a runtime, and
// waits), then answers read_calendar_settings. Fails with "locked" first,
// then with the system's refusal text, or "calendar.interrupted" when the
// request ended without an answer.
Reply connect_calendar(AppState& app);

// Removes calendar-paused (errors ignored), then answers
// read_calendar_settings. Fails with "locked" first.
Reply resume_calendar(AppState& app);

}  // namespace orrimel
