/*
 * Stores sessions with their attendees and notes in SQLite, reads them back and turns them into
 * JSON. Field values are cleaned and checked before a write batch opens, while checks that depend
 * on stored rows run inside the batch next to the write they guard. A new session starts with one
 * attendee and one empty note, and loading a session for editing adds that note again if no live
 * one is left. Binning only stamps deleted_at, so the queries that read sessions filter on it. The
 * calendar's list joins a caller's own query with one attendee query over the same range, matched
 * by session id in memory.
 */
#include "records/sessions.h"

#include <sqlite3.h>

#include <unordered_map>

#include "base/messages.h"
#include "db/statement.h"
#include "records/client_fields.h"
#include "records/defaults.h"
#include "records/record_store.h"

namespace orrimel {

namespace {

// No deleted_at test here, unlike the range query below: a binned client still shows as an
// attendee of a session. The id breaks ties between equal first names, so the order stays stable
// from one read to the next.
constexpr std::string_view ATTENDEES_SQL =
    "SELECT c.id, c.first_name, c.last_name FROM session_attendees a\n"
    "JOIN contacts c ON c.id = a.contact_id\n"
    "WHERE a.session_id = ?1 ORDER BY lower(coalesce(c.first_name, '')), c.id";

// The live attendees of every live session starting in [?1, ?2), by session
// and then by the ASCII-lower-cased first name, then id; the session id is
// column 3.
constexpr std::string_view RANGE_ATTENDEES_SQL =
    "SELECT c.id, c.first_name, c.last_name, a.session_id FROM sessions s\n"
    "JOIN session_attendees a ON a.session_id = s.id\n"
    "JOIN contacts c ON c.id = a.contact_id AND c.deleted_at IS NULL\n"
    "WHERE s.deleted_at IS NULL AND s.starts_at >= ?1 AND s.starts_at < ?2\n"
    "ORDER BY a.session_id, lower(coalesce(c.first_name, '')), c.id";

// Now in UTC, rounded down to a multiple of 300 seconds of Unix time.
#define ROUNDED_NOW \
  "strftime('%Y-%m-%dT%H:%M:00.000Z', (CAST(strftime('%s', 'now') AS INTEGER) / 300) * 300, 'unixepoch')"

// The id is bound as the statement's one parameter, and the SQL must select id, first name and
// last name first, in that order, since read_person_row takes its values by position.
DbResult<std::vector<PersonRef>> read_people(Db& db, std::string_view sql, int64_t id) {
  std::vector<PersonRef> people;
  auto done = read_rows(db, sql, id, [&](Statement& row) { people.push_back(read_person_row(row)); });
  if (!done) return db_fail(std::move(done.error()));
  return people;
}

DbResult<void> message_failure(const char* key) { return db_fail(DbError::message(translate(key))); }

}  // namespace

Result<std::optional<std::string>> check_attendance(const std::optional<std::string>& value) {
  std::optional<std::string> cleaned = clean_text(value);
  // Only a value that is left after cleaning is looked up. None passes straight through, which is
  // how attendance gets cleared to NULL.
  if (cleaned && !find_constant(ATTENDANCE_VALUES, *cleaned)) return fail(translate("db.attendance"));
  return cleaned;
}

Result<std::optional<int64_t>> check_duration(const std::optional<std::string>& value) {
  std::optional<std::string> cleaned = clean_text(value);
  if (!cleaned) return std::optional<int64_t>();
  std::optional<int64_t> minutes = parse_decimal_i64(*cleaned);
  // The order matters: minutes is dereferenced only once it is known to hold a number. Both bounds
  // are allowed, so "1" and "1440" pass while "0" and "1441" fail.
  if (!minutes || *minutes < DURATION_MIN || *minutes > DURATION_MAX) return fail(translate("db.duration"));
  return minutes;
}

DbResult<int64_t> insert_session(Db& db, int64_t client_id, const std::optional<std::string>& start) {
  // The default length is read before the batch opens, so a failure here ends the call before any
  // insert is tried.
  auto minutes = read_session_minutes(db);
  if (!minutes) return db_fail(std::move(minutes.error()));
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    // Checked in the same batch as the inserts, so that the session is not created for a client
    // who is already in the bin.
    auto live = row_exists(db, "SELECT 1 FROM contacts WHERE id = ?1 AND deleted_at IS NULL", client_id);
    if (!live) return db_fail(std::move(live.error()));
    if (!*live) return db_fail(DbError::message(translate("db.clientGone")));
    // Two statements, because the fallback time is SQL text and not a bound value, which moves the
    // minutes from ?2 to ?1. The integer division drops the remainder: at 10:07:42 UTC the session
    // starts at 10:05:00.000Z.
    auto inserted = start ? run_statement(db,
                                          "INSERT INTO sessions (starts_at, duration_minutes, attendance) "
                                          "VALUES (?1, ?2, 'attended')",
                                          {*start, *minutes})
                          : run_statement(db,
                                          "INSERT INTO sessions (starts_at, duration_minutes, attendance) "
                                          "VALUES (" ROUNDED_NOW ", ?1, 'attended')",
                                          {*minutes});
    if (!inserted) return db_fail(std::move(inserted.error()));
    // Must be read before the inserts below: the note's insert gives the connection a new last row
    // id, and the session would then be reported under the note's id.
    int64_t session_id = sqlite3_last_insert_rowid(db.connection());
    if (auto r = run_statement(db, "INSERT INTO session_attendees (session_id, contact_id) VALUES (?1, ?2)",
                               {session_id, client_id});
        !r) {
      return db_fail(std::move(r.error()));
    }
    if (auto r = run_statement(db, "INSERT INTO notes (session_id, body) VALUES (?1, '')", {session_id}); !r) {
      return db_fail(std::move(r.error()));
    }
    return session_id;
  });
}

DbResult<void> write_session_field(Db& db, int64_t id, const std::string& field,
                                   const std::optional<std::string>& value) {
  // The name is only compared, never put into SQL; each branch below has its column written out.
  // An unknown name is refused before any batch opens.
  if (!find_constant(SESSION_FIELDS, field)) return db_fail(DbError::message(field + " isn't a session field."));
  if (field == "attendance") {
    auto attendance = check_attendance(value);
    if (!attendance) return db_fail(DbError::message(attendance.error()));
    // IS NOT compares NULL as an ordinary value. With <> a change from NULL to "attended" would
    // match no row. Writing the value already stored matches nothing, so updated_at keeps its old
    // time.
    return typed_batch(db, [&](Db& db) {
      return run_statement(db,
                           "UPDATE sessions SET attendance = ?2, updated_at = " ORRIMEL_SQL_NOW
                           " WHERE id = ?1 AND attendance IS NOT ?2",
                           {id, *attendance});
    });
  }
  if (field == "starts_at") {
    std::optional<std::string> start = clean_text(value);
    // Attendance and length may be cleared with a blank value, but a start may not: a blank one is
    // refused here, before the batch.
    if (!start) return message_failure("db.sessionNeedsTime");
    return typed_batch(db, [&](Db& db) {
      return run_statement(db,
                           "UPDATE sessions SET starts_at = ?2, updated_at = " ORRIMEL_SQL_NOW
                           " WHERE id = ?1 AND starts_at IS NOT ?2",
                           {id, *start});
    });
  }
  if (field == "duration_minutes") {
    auto minutes = check_duration(value);
    if (!minutes) return db_fail(DbError::message(minutes.error()));
    return typed_batch(db, [&](Db& db) {
      return run_statement(db,
                           "UPDATE sessions SET duration_minutes = ?2, updated_at = " ORRIMEL_SQL_NOW
                           " WHERE id = ?1 AND duration_minutes IS NOT ?2",
                           {id, *minutes});
    });
  }
  // Reached only by a name listed in SESSION_FIELDS that has no branch above; the three there now
  // all have one. A new field needs its own branch, or the call would report success without
  // writing.
  return {};
}

DbResult<void> toggle_attendee(Db& db, int64_t session_id, int64_t client_id, bool on) {
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    if (on) {
      // Selecting the client from contacts makes the liveness test part of the insert: a binned or
      // unknown id yields no row to add. OR IGNORE lets a repeated add succeed quietly.
      return run_statement(db,
                           "INSERT OR IGNORE INTO session_attendees (session_id, contact_id) "
                           "SELECT ?1, id FROM contacts WHERE id = ?2 AND deleted_at IS NULL",
                           {session_id, client_id});
    }
    auto count = query_int64(db.connection(), "SELECT count(*) FROM session_attendees WHERE session_id = ?1",
                             {session_id});
    if (!count) return db_fail(std::move(count.error()));
    // The count covers the whole session, not the given client. With two rows one may go and one
    // stays; with a single row the call is refused even if client_id is not the one attending.
    if (*count < 2) return message_failure("db.sessionNeedsPerson");
    return run_statement(db, "DELETE FROM session_attendees WHERE session_id = ?1 AND contact_id = ?2",
                         {session_id, client_id});
  });
}

DbResult<void> set_session_binned(Db& db, int64_t id, bool restore) {
  return typed_batch(db, [&](Db& db) {
    // The deleted_at conditions make a repeated call do nothing, so binning twice keeps the first
    // bin time. Attendees, labels and notes keep their rows, which is why restoring only has to
    // clear the stamp.
    return restore ? run_statement(db,
                                   "UPDATE sessions SET deleted_at = NULL, updated_at = " ORRIMEL_SQL_NOW
                                   " WHERE id = ?1 AND deleted_at IS NOT NULL",
                                   {id})
                   : run_statement(db,
                                   "UPDATE sessions SET deleted_at = " ORRIMEL_SQL_NOW
                                   ", updated_at = " ORRIMEL_SQL_NOW " WHERE id = ?1 AND deleted_at IS NULL",
                                   {id});
  });
}

DbResult<std::vector<PersonRef>> load_session_attendees(Db& db, int64_t session_id) {
  return read_people(db, ATTENDEES_SQL, session_id);
}

DbResult<std::vector<int64_t>> collect_session_label_ids(Db& db, int64_t session_id) {
  std::vector<int64_t> ids;
  auto done = read_rows(db, "SELECT label_id FROM session_labels WHERE session_id = ?1", session_id,
                        [&](Statement& row) { ids.push_back(row.column_int64(0)); });
  if (!done) return db_fail(std::move(done.error()));
  return ids;
}

DbResult<std::optional<int64_t>> first_session_note_id(Db& db, int64_t session_id) {
  std::optional<int64_t> id;
  // An aggregate without GROUP BY gives exactly one row, holding NULL when no note matches. The
  // optional read turns that NULL into none.
  auto done = read_rows(db, "SELECT min(id) FROM notes WHERE session_id = ?1 AND deleted_at IS NULL", session_id,
                        [&](Statement& row) { id = row.column_optional_int64(0); });
  if (!done) return db_fail(std::move(done.error()));
  return id;
}

DbResult<int64_t> add_empty_session_note(Db& db, int64_t session_id) {
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    if (auto r = run_statement(db, "INSERT INTO notes (session_id, body) VALUES (?1, '')", {session_id}); !r) {
      return db_fail(std::move(r.error()));
    }
    // Read inside the batch, straight after the insert, because a later insert on this connection
    // would replace the value.
    return sqlite3_last_insert_rowid(db.connection());
  });
}

DbResult<SessionRecord> load_session(Db& db, int64_t id) {
  SessionRecord record;
  record.id = id;
  {
    // The block ends this statement's life before the later steps run, one of which may write.
    auto st = prepare_bound(db.connection(),
                            "SELECT starts_at, duration_minutes, attendance FROM sessions "
                            "WHERE id = ?1 AND deleted_at IS NULL",
                            {id});
    if (!st) return db_fail(std::move(st.error()));
    auto row = st->step();
    if (!row) return db_fail(std::move(row.error()));
    if (!*row) return db_fail(DbError::message(translate("db.sessionGoneBin")));
    record.starts_at = st->column_text(0);
    record.duration_minutes = st->column_optional_int64(1);
    record.attendance = st->column_optional_text(2);
  }
  auto attendees = load_session_attendees(db, id);
  if (!attendees) return db_fail(std::move(attendees.error()));
  record.attendees = std::move(*attendees);
  auto labels = collect_session_label_ids(db, id);
  if (!labels) return db_fail(std::move(labels.error()));
  record.label_ids = std::move(*labels);
  auto note_id = first_session_note_id(db, id);
  if (!note_id) return db_fail(std::move(note_id.error()));
  // There are two layers here: note_id itself tells whether the query failed, and *note_id whether
  // a live note exists. A missing note is added and its id put in place, so **note_id below always
  // has a value.
  if (!*note_id) {
    auto added = add_empty_session_note(db, id);
    if (!added) return db_fail(std::move(added.error()));
    *note_id = *added;
  }
  auto note = load_note(db, **note_id);
  if (!note) return db_fail(std::move(note.error()));
  record.note = std::move(*note);
  return record;
}

Json write_session_record(const SessionRecord& record) {
  Json out = Json::object();
  out["id"] = record.id;
  out["starts_at"] = record.starts_at;
  out["duration_minutes"] = record.duration_minutes ? Json(*record.duration_minutes) : Json(nullptr);
  out["attendance"] = optional_text_json(record.attendance);
  out["label_ids"] = record.label_ids;
  write_people(out, "attendees", record.attendees);
  write_session_note(out, record.note);
  return out;
}

DbResult<Json> list_client_sessions(Db& db, int64_t client_id) {
  struct Row {
    int64_t id;
    std::string starts_at;
    std::optional<int64_t> minutes;
    std::optional<std::string> attendance;
    std::optional<std::string> labels;
    std::optional<std::string> title;
    std::string preview;
  };
  std::vector<Row> rows;
  // Labels are gathered in a subquery, so a session with labels 4 and 7 stays one row carrying
  // "4,7" instead of becoming two. The note is picked by the same lowest-live-id rule as
  // first_session_note_id. A draft's body wins over the saved one, and the preview is cut to 1200
  // characters, or empty without a note.
  auto done = read_rows(
      db,
      "SELECT s.id, s.starts_at, s.duration_minutes, s.attendance, "
      "(SELECT group_concat(l.label_id) FROM session_labels l WHERE l.session_id = s.id), "
      "n.title, coalesce(substr(coalesce(d.body, n.body), 1, 1200), '') "
      "FROM sessions s JOIN session_attendees a ON a.session_id = s.id AND a.contact_id = ?1 "
      "LEFT JOIN notes n ON n.id = (SELECT min(m.id) FROM notes m "
      "WHERE m.session_id = s.id AND m.deleted_at IS NULL) "
      "LEFT JOIN note_drafts d ON d.note_id = n.id "
      "WHERE s.deleted_at IS NULL ORDER BY s.starts_at DESC, s.id DESC",
      client_id, [&](Statement& st) {
        rows.push_back(Row{st.column_int64(0), st.column_text(1), st.column_optional_int64(2),
                           st.column_optional_text(3), st.column_optional_text(4), st.column_optional_text(5),
                           st.column_text(6)});
      });
  if (!done) return db_fail(std::move(done.error()));
  Json list = Json::array();
  for (const Row& row : rows) {
    // Run after the list query has finished, once per session. The client is then dropped from the
    // result, so "others" is empty for a session they attend alone.
    auto attendees = load_session_attendees(db, row.id);
    if (!attendees) return db_fail(std::move(attendees.error()));
    std::vector<PersonRef> others;
    for (const PersonRef& person : *attendees) {
      if (person.id != client_id) others.push_back(person);
    }
    Json out = Json::object();
    out["id"] = row.id;
    out["starts_at"] = row.starts_at;
    out["title"] = optional_text_json(row.title);
    out["duration_minutes"] = row.minutes ? Json(*row.minutes) : Json(nullptr);
    out["attendance"] = optional_text_json(row.attendance);
    out["label_ids"] = parse_id_list(row.labels);
    out["preview"] = row.preview;
    write_people(out, "others", others);
    list.push_back(std::move(out));
  }
  return list;
}

// The rows keep the order that the caller's query gives them; the attendee query only fills in
// people and decides which sessions stay.
DbResult<std::vector<DaySession>> load_day_sessions(Db& db, std::string_view query, const std::string& first,
                                                    const std::string& second) {
  std::vector<DaySession> rows;
  {
    auto st = prepare_bound(db.connection(), query, {first, second});
    if (!st) return db_fail(std::move(st.error()));
    auto done = for_each_row(*st, [&](Statement& row) {
      DaySession day;
      day.id = row.column_int64(0);
      day.starts_at = row.column_text(1);
      day.duration_minutes = row.column_optional_int64(2);
      day.attendance = row.column_optional_text(3);
      day.has_note = row.column_int64(4) != 0;
      rows.push_back(std::move(day));
    });
    if (!done) return db_fail(std::move(done.error()));
  }
  // Every attendee of the range in one query, not one query per session.
  std::unordered_map<int64_t, std::vector<PersonRef>> people;
  {
    // Takes the same two bounds as the caller's query, so both cover the same sessions. The bounds
    // are compared with starts_at as text and need its format.
    auto st = prepare_bound(db.connection(), RANGE_ATTENDEES_SQL, {first, second});
    if (!st) return db_fail(std::move(st.error()));
    // Rows arrive sorted by name within a session, and appending keeps that order in each list.
    auto done = for_each_row(*st, [&](Statement& row) { people[row.column_int64(3)].push_back(read_person_row(row)); });
    if (!done) return db_fail(std::move(done.error()));
  }
  std::vector<DaySession> kept;
  kept.reserve(rows.size());
  for (DaySession& day : rows) {
    auto found = people.find(day.id);
    // No entry means no live attendee, because the range query joins live clients only.
    if (found == people.end()) continue;
    // The list is moved out of the map, so the caller's query must return each session once; a
    // second row with the same id would find its people gone.
    day.people = std::move(found->second);
    kept.push_back(std::move(day));
  }
  return kept;
}

void write_day_sessions(Json& object, std::string_view key, const std::vector<DaySession>& list) {
  Json array = Json::array();
  for (const DaySession& day : list) {
    Json out = Json::object();
    out["id"] = day.id;
    out["starts_at"] = day.starts_at;
    out["duration_minutes"] = day.duration_minutes ? Json(*day.duration_minutes) : Json(nullptr);
    out["attendance"] = optional_text_json(day.attendance);
    write_people(out, "people", day.people);
    out["has_note"] = day.has_note;
    array.push_back(std::move(out));
  }
  // Assigns the whole array, replacing anything already under the key; an empty list is written as
  // an empty array, not left out.
  object[std::string(key)] = std::move(array);
}

}  // namespace orrimel
