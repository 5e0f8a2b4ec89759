// The day's sessions and the day's meetings as the Today view loads them.
// from, to and since are UTC time texts made by the page: the start of the
// shown day, the start of the next day and the start of the look-back window
// for notes still to write.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "calendar/calendar_read.h"
#include "calendar/meetings.h"
#include "db/error.h"
#include "records/sessions.h"

namespace orrimel {

class Db;

struct TodaySessions {
  std::vector<DaySession> sessions;  // live sessions in [from, to)
  std::vector<DaySession> to_write;  // attended or unrecorded, not imported, in [since, from), without a note
};

// Compares the three texts with the stored starts only. The caller holds the
// database lock.
DbResult<TodaySessions> load_today_sessions(Db& db, const std::string& from, const std::string& to,
                                            const std::string& since);
Json today_sessions_json(const TodaySessions& today);

struct TodayMeetings {
  bool reading = false;
  CalendarAccess status = CalendarAccess::NotDetermined;
  std::vector<Meeting> today;     // starting at or after from, cancelled ones too
  std::vector<Meeting> to_write;  // earlier, not cancelled, still needing a note
  std::vector<int64_t> linked;    // every linked session id, in meeting order
  std::optional<CalendarProblem> problem;
};

// Splits matched meetings at `from` (text order) into the answer's lists.
TodayMeetings split_meetings(const CalendarRead& read, std::vector<Meeting> meetings, std::string_view from);
Json today_meetings_json(const TodayMeetings& answer);

}  // namespace orrimel
