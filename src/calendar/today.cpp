/*
 * Builds the two halves of the Today view: sessions from the database and meetings already matched
 * to clients. Both are divided at the start of the shown day into what belongs to today and what
 * still waits for a note. The times are compared as texts throughout, so the bounds must have the
 * same form as the stored starts.
 */
#include "calendar/today.h"

#include "calendar/time_text.h"

namespace orrimel {

namespace {

// The window includes its start and excludes its end, so a session at exactly midnight falls into
// one day. Both queries here share one loader and must return the same five columns in the same
// order.
constexpr std::string_view DAY_SESSIONS_SQL =
    "SELECT s.id, s.starts_at, s.duration_minutes, s.attendance, " ORRIMEL_HAS_NOTE_SQL
    " FROM sessions s WHERE s.deleted_at IS NULL AND s.starts_at >= ?1 AND s.starts_at < ?2 "
    "ORDER BY s.starts_at, s.id";

// "+s.legacy_id" keeps the planner off the index of imported sessions' ids
// (most sessions have none, so it would walk all of them and read every
// note): the window of starts is the index to search.
constexpr std::string_view TO_WRITE_SQL =
    "SELECT s.id, s.starts_at, s.duration_minutes, s.attendance, 0 FROM sessions s WHERE s.deleted_at IS NULL "
    "AND +s.legacy_id IS NULL AND s.starts_at >= ?1 AND s.starts_at < ?2 AND coalesce(s.attendance, 'attended') "
    "= 'attended' AND NOT " ORRIMEL_HAS_NOTE_SQL " ORDER BY s.starts_at, s.id";

}  // namespace

DbResult<TodaySessions> load_today_sessions(Db& db, const std::string& from, const std::string& to,
                                            const std::string& since) {
  TodaySessions today;
  auto sessions = load_day_sessions(db, DAY_SESSIONS_SQL, from, to);
  if (!sessions) return db_fail(std::move(sessions.error()));
  today.sessions = std::move(*sessions);
  // This window ends where the day's begins, so no session can be in both lists. Its query has
  // already excluded sessions with a note and returns a constant 0 in that column.
  auto to_write = load_day_sessions(db, TO_WRITE_SQL, since, from);
  if (!to_write) return db_fail(std::move(to_write.error()));
  today.to_write = std::move(*to_write);
  return today;
}

Json today_sessions_json(const TodaySessions& today) {
  Json out = Json::object();
  write_day_sessions(out, "sessions", today.sessions);
  write_day_sessions(out, "to_write", today.to_write);
  return out;
}

TodayMeetings split_meetings(const CalendarRead& read, std::vector<Meeting> meetings, std::string_view from) {
  TodayMeetings answer;
  answer.reading = read.reading;
  answer.status = read.status;
  answer.problem = read.problem;
  // Collected in a pass of its own, before the loop below moves meetings out. Meetings that end up
  // in neither list still add their session id here.
  for (const Meeting& meeting : meetings) {
    if (meeting.session) answer.linked.push_back(meeting.session->id);
  }
  for (Meeting& meeting : meetings) {
    // A start equal to from belongs to today. There is no upper bound here, so the events that
    // were read decide how far today reaches.
    if (!time_text_less(meeting.starts_at, from)) {
      answer.today.push_back(std::move(meeting));
      continue;
    }
    // With a linked session its note decides; without one, a matched client is enough. An earlier
    // meeting with neither session nor client is left out.
    bool needs_note = meeting.session ? !meeting.session->has_note : !meeting.clients.empty();
    if (!meeting.cancelled && needs_note) answer.to_write.push_back(std::move(meeting));
  }
  return answer;
}

Json today_meetings_json(const TodayMeetings& answer) {
  Json out = Json::object();
  out["reading"] = answer.reading;
  out["status"] = calendar_access_text(answer.status);
  write_meetings(out, "today", answer.today);
  write_meetings(out, "to_write", answer.to_write);
  out["linked"] = answer.linked;
  out["problem"] = answer.problem ? Json(calendar_problem_text(*answer.problem)) : Json(nullptr);
  return out;
}

}  // namespace orrimel
