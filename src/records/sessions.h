// Sessions: the session record, its attendees, its fields and its bin
// state, the list of one client's sessions and the day-session list the
// calendar fills from a query of its own.
//
// Every function takes the open Db; the caller holds the database lock.
// Each writer is one typed write batch (sample while the sample flag is set).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "db/error.h"
#include "records/notes.h"
#include "records/people.h"

namespace orrimel {

class Db;

// The fields update_session_field may change.
inline constexpr std::array<std::string_view, 3> SESSION_FIELDS = {"starts_at", "duration_minutes",
                                                                  "attendance"};
// The attendance values; a session that has not taken place has none.
inline constexpr std::array<std::string_view, 3> ATTENDANCE_VALUES = {"attended", "cancelled",
                                                                     "did_not_attend"};
// A session length that may be stored: 1 to 1440 minutes.
inline constexpr int64_t DURATION_MIN = 1;
inline constexpr int64_t DURATION_MAX = 1440;

struct SessionRecord {
  int64_t id = 0;
  std::string starts_at;
  std::optional<int64_t> duration_minutes;
  std::optional<std::string> attendance;
  std::vector<int64_t> label_ids;
  std::vector<PersonRef> attendees;
  NoteView note;
};

struct DaySession {
  int64_t id = 0;
  std::string starts_at;
  std::optional<int64_t> duration_minutes;
  std::optional<std::string> attendance;
  std::vector<PersonRef> people;  // live attendees
  bool has_note = false;
};

// The attendance value as stored (cleaned; blank gives none), or "db.attendance".
Result<std::optional<std::string>> check_attendance(const std::optional<std::string>& value);
// The length as stored (cleaned; blank gives none), or "db.duration".
Result<std::optional<int64_t>> check_duration(const std::optional<std::string>& value);

// A new live session of a live client ("db.clientGone" otherwise): the given
// start, or now rounded down to five minutes; the default length;
// attendance "attended"; the client as its one attendee; an empty note.
DbResult<int64_t> insert_session(Db& db, int64_t client_id, const std::optional<std::string>& start);

// Changes one field where it differs; an unknown field fails with
// "<field> isn't a session field." and writes nothing.
DbResult<void> write_session_field(Db& db, int64_t id, const std::string& field,
                                   const std::optional<std::string>& value);

// on: adds a live client (nothing for a binned or unknown client or one who
// attends already). off: refuses with "db.sessionNeedsPerson" while the
// session has fewer than two attendee rows, else removes the pair.
DbResult<void> toggle_attendee(Db& db, int64_t session_id, int64_t client_id, bool on);

// restore false: into the bin; true: out of it. Nothing else changes.
DbResult<void> set_session_binned(Db& db, int64_t id, bool restore);

// A live session for editing ("db.sessionGoneBin" otherwise). Creates the
// empty session note in a batch of its own when the session has none.
DbResult<SessionRecord> load_session(Db& db, int64_t id);
Json write_session_record(const SessionRecord& record);

// Every attendee, binned clients included, by the ASCII-lower-cased first
// name, then id.
DbResult<std::vector<PersonRef>> load_session_attendees(Db& db, int64_t session_id);
DbResult<std::vector<int64_t>> collect_session_label_ids(Db& db, int64_t session_id);
// The session's live note with the lowest id.
DbResult<std::optional<int64_t>> first_session_note_id(Db& db, int64_t session_id);
DbResult<int64_t> add_empty_session_note(Db& db, int64_t session_id);

// The client's live sessions for the record screen, newest first.
DbResult<Json> list_client_sessions(Db& db, int64_t client_id);

// Runs `query` (columns id, starts_at, duration_minutes, attendance,
// has_note) with ?1 = first and ?2 = second; it answers live sessions that
// start in [first, second). Sessions without a live attendee are left out;
// the attendees of the whole range are read in one query.
DbResult<std::vector<DaySession>> load_day_sessions(Db& db, std::string_view query,
                                                    const std::string& first,
                                                    const std::string& second);
void write_day_sessions(Json& object, std::string_view key, const std::vector<DaySession>& list);

}  // namespace orrimel
