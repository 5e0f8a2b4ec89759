/*
 * Finds or creates the session that carries the notes of one calendar meeting occurrence. The work
 * runs in one batch: stale links go first, then an existing link ends the search, and otherwise a
 * given session is checked or a new one is built with its attendees and an empty note. The link
 * row is written last, when the session id is known. Asking again for the same event id and start
 * therefore returns the same session.
 */
#include "calendar/meeting_notes.h"

#include <sqlite3.h>

#include <algorithm>

#include "base/messages.h"
#include "base/text.h"
#include "db/statement.h"
#include "records/defaults.h"
#include "records/record_store.h"

namespace orrimel {

namespace {

DbError refusal(const char* key) { return DbError::message(translate(key)); }

// Whole minutes from start to end as the engine counts them; none when
// either time is unreadable.
DbResult<std::optional<int64_t>> meeting_length_minutes(Db& db, const std::string& starts_at,
                                                        const std::string& ends_at) {
  // strftime gives NULL for a time it cannot read, and NULL carries through the arithmetic to an
  // empty result. The division drops part minutes: 09:00:00 to 09:50:59 is 3059 seconds, so 50.
  auto st = prepare_bound(db.connection(), "SELECT (strftime('%s', ?2) - strftime('%s', ?1)) / 60",
                          {starts_at, ends_at});
  if (!st) return db_fail(std::move(st.error()));
  auto row = st->step();
  if (!row) return db_fail(std::move(row.error()));
  if (!*row) return std::optional<int64_t>();
  return st->column_optional_int64(0);
}

DbResult<bool> engine_reads_time(Db& db, const std::string& starts_at) {
  auto seconds = query_optional_text(db.connection(), "SELECT strftime('%s', ?1)", {starts_at});
  if (!seconds) return db_fail(std::move(seconds.error()));
  return seconds->has_value();
}

}  // namespace

DbResult<int64_t> link_meeting_session(Db& db, const std::string& event_id, const std::string& starts_at,
                                       const std::string& ends_at, std::vector<int64_t> clients,
                                       std::optional<int64_t> use_session) {
  if (trim_white_space(event_id).empty()) return db_fail(refusal("db.meetingNoId"));
  // Read before the batch opens, so a failure here has nothing to roll back. The value is used
  // just for a new session whose meeting length does not fit.
  auto default_minutes = read_session_minutes(db);
  if (!default_minutes) return db_fail(std::move(default_minutes.error()));

  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    // This has to come before the lookup below, which does not check deleted_at and would
    // otherwise answer with a binned session.
    auto stale = run_statement(db,
                               "DELETE FROM session_calendar_links WHERE event_id = ?1 AND occurrence_start = ?2 AND "
                               "session_id IN (SELECT id FROM sessions WHERE deleted_at IS NOT NULL)",
                               {event_id, starts_at});
    if (!stale) return db_fail(std::move(stale.error()));
    {
      auto existing = prepare_bound(
          db.connection(), "SELECT session_id FROM session_calendar_links WHERE event_id = ?1 AND occurrence_start = ?2",
          {event_id, starts_at});
      if (!existing) return db_fail(std::move(existing.error()));
      auto row = existing->step();
      if (!row) return db_fail(std::move(row.error()));
      // An existing link wins over both clients and use_session, which are then not looked at.
      if (*row) return existing->column_int64(0);
    }

    int64_t session_id = 0;
    if (use_session) {
      // A session that is binned, missing or linked to some other occurrence gives no row, and the
      // three cases share one refusal.
      auto free = row_exists(db,
                             "SELECT 1 FROM sessions WHERE id = ?1 AND deleted_at IS NULL AND id NOT IN "
                             "(SELECT session_id FROM session_calendar_links)",
                             *use_session);
      if (!free) return db_fail(std::move(free.error()));
      if (!*free) return db_fail(refusal("db.sessionLinked"));
      session_id = *use_session;
    } else {
      if (clients.empty()) return db_fail(refusal("db.meetingChooseClient"));
      // unique removes neighbours only, so the ids are sorted first: 7, 3, 7 becomes 3, 7. That
      // keeps a client from getting two attendee rows in the session.
      std::sort(clients.begin(), clients.end());
      clients.erase(std::unique(clients.begin(), clients.end()), clients.end());
      for (int64_t client : clients) {
        auto live = row_exists(db, "SELECT 1 FROM contacts WHERE id = ?1 AND deleted_at IS NULL", client);
        if (!live) return db_fail(std::move(live.error()));
        if (!*live) return db_fail(refusal("db.meetingClientGone"));
      }
      auto length = meeting_length_minutes(db, starts_at, ends_at);
      if (!length) return db_fail(std::move(length.error()));
      int64_t minutes = *default_minutes;
      // A 50 minute meeting gives 50. An unknown length, 0, a negative one (end before start) or
      // 1500 keeps the default.
      if (*length && **length >= 1 && **length <= 1440) minutes = **length;
      // An unreadable start also makes the length unknown, which the line above quietly replaces
      // with the default, so the start needs its own check before it is stored.
      auto readable = engine_reads_time(db, starts_at);
      if (!readable) return db_fail(std::move(readable.error()));
      if (!*readable) return db_fail(refusal("db.meetingNoStart"));
      auto inserted = run_statement(
          db, "INSERT INTO sessions (starts_at, duration_minutes, attendance) VALUES (?1, ?2, 'attended')",
          {starts_at, minutes});
      if (!inserted) return db_fail(std::move(inserted.error()));
      // Read straight after the session insert, because the attendee and note inserts below can
      // change the connection's last row id.
      session_id = sqlite3_last_insert_rowid(db.connection());
      for (int64_t client : clients) {
        auto attendee = run_statement(db, "INSERT INTO session_attendees (session_id, contact_id) VALUES (?1, ?2)",
                                      {session_id, client});
        if (!attendee) return db_fail(std::move(attendee.error()));
      }
      // The body is blank, so ORRIMEL_HAS_NOTE_SQL still reports the new session as having no note
      // until something is written.
      auto note = run_statement(db, "INSERT INTO notes (session_id, body) VALUES (?1, '')", {session_id});
      if (!note) return db_fail(std::move(note.error()));
    }
    // The start is stored as the very text that was passed in. Later lookups compare it as text,
    // so another spelling of the same moment would not find this link.
    auto link = run_statement(
        db, "INSERT INTO session_calendar_links (session_id, event_id, occurrence_start) VALUES (?1, ?2, ?3)",
        {session_id, event_id, starts_at});
    if (!link) return db_fail(std::move(link.error()));
    return session_id;
  });
}

}  // namespace orrimel
