// The calendar commands: today, today_meetings, calendar_settings,
// connect_calendar (a task), resume_calendar, set_calendars, set_own_emails
// and add_notes_for_meeting. Arguments are read before any work; each
// command takes the database lock only for its database work.
#include "app/calendar.h"
#include "app/router.h"
#include "app/state.h"
#include "calendar/emails.h"
#include "calendar/meeting_notes.h"
#include "commands/table.h"
#include "db/db.h"

namespace orrimel {

namespace {

// Answers the calendar commands through named functions, with lambdas for those that need nothing
// but the AppState. The two day queries share DayArgs and read_day_args, then part ways:
// today_command loads its sessions inside with_db, while today_meetings_command hands the AppState
// on and takes no lock itself. The storing commands check their arguments and do their work in one
// with_db call.
struct DayArgs {
  std::string from;
  std::string to;
  std::string since;
};

// Reads all three texts before the single check, then moves them out of their results, which is
// valid only once first_failure has found no error. The callers test the returned Result with
// first_failure in the same way.
Result<DayArgs> read_day_args(const Args& args) {
  auto from = args.string("from");
  auto to = args.string("to");
  auto since = args.string("since");
  if (auto bad = first_failure(from, to, since)) return fail(*bad);
  return DayArgs{std::move(*from), std::move(*to), std::move(*since)};
}

Reply today_command(AppState& app, const Args& args) {
  auto day = read_day_args(args);
  if (auto bad = first_failure(day)) return fail(*bad);
  return with_db(app, [&](Db& db) -> Reply {
    auto today = load_today_sessions(db, day->from, day->to, day->since);
    if (!today) return fail(db_error_string(std::move(today.error())));
    return today_sessions_json(*today);
  });
}

Reply today_meetings_command(AppState& app, const Args& args) {
  auto day = read_day_args(args);
  if (auto bad = first_failure(day)) return fail(*bad);
  // Stays outside with_db because it takes the whole AppState; wrapping it would hold the lock for
  // the entire call.
  auto meetings = read_today_meetings(app, day->from, day->to, day->since);
  if (!meetings) return fail(meetings.error());
  return today_meetings_json(*meetings);
}

Reply set_calendars_command(AppState& app, const Args& args) {
  auto ids = args.strings("ids");
  if (auto bad = first_failure(ids)) return fail(*bad);
  return with_db(app, [&](Db& db) { return null_reply(store_calendar_ids(db, *ids)); });
}

Reply set_own_emails_command(AppState& app, const Args& args) {
  auto emails = args.strings("emails");
  if (auto bad = first_failure(emails)) return fail(*bad);
  return with_db(app, [&](Db& db) -> Reply {
    auto stored = store_own_emails(db, *emails);
    if (!stored) return fail(db_error_string(std::move(stored.error())));
    // Answers with the value store_own_emails returned, where set_calendars answers null.
    return Json(*stored);
  });
}

Reply add_notes_for_meeting_command(AppState& app, const Args& args) {
  auto event_id = args.string("eventId");
  auto starts_at = args.string("startsAt");
  auto ends_at = args.string("endsAt");
  auto clients = args.integers("clients");
  // Leaving out useSession is not a failure. The dereference below removes only the result around
  // it, so link_meeting_session receives the optional itself.
  auto use_session = args.optional_integer("useSession");
  if (auto bad = first_failure(event_id, starts_at, ends_at, clients, use_session)) return fail(*bad);
  return with_db(app, [&](Db& db) {
    return respond_with_integer(link_meeting_session(db, *event_id, *starts_at, *ends_at, *clients, *use_session));
  });
}

}  // namespace

void add_calendar_commands(CommandTable& table) {
  add(table, "today", today_command);
  add(table, "today_meetings", today_meetings_command);
  add(table, "calendar_settings", [](AppState& app, const Args&) { return read_calendar_settings(app); });
  // The lambda drops the unused Args, as the table's handlers take both parameters. This is the
  // one calendar command given Run::Worker; the others use the default of add.
  add(table, "connect_calendar", [](AppState& app, const Args&) { return connect_calendar(app); }, Run::Worker);
  add(table, "resume_calendar", [](AppState& app, const Args&) { return resume_calendar(app); });
  add(table, "set_calendars", set_calendars_command);
  add(table, "set_own_emails", set_own_emails_command);
  add(table, "add_notes_for_meeting", add_notes_for_meeting_command);
}

}  // namespace orrimel
