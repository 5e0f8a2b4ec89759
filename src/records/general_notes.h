// General notes: notes that belong to a client without a session, their
// conversions to and from sessions, and the two read-only views of a client's
// record shown beside them (matching notes, the carried-over timeline).
//
// Every function takes the open Db; the caller holds the database lock.
// Each writer is one typed write batch (sample while the sample flag is set).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

DbResult<Json> list_client_notes(Db& db, int64_t client_id);
// A new empty note of a live client ("db.clientNotInList" otherwise).
DbResult<int64_t> create_general_note(Db& db, int64_t client_id);
// Deletes a blank general note (with its empty draft) for good; true when it did.
DbResult<bool> discard_blank_note(Db& db, int64_t id);
// Commits the draft first (a failure of that is ignored), then bins or
// restores a general note; a session note is left alone.
DbResult<void> bin_note(Db& db, int64_t id, bool restore);
// Answers none when the note went back to its own client, else the id of the
// new session made for the chosen client.
DbResult<std::optional<int64_t>> take_note_out_of_bin(Db& db, int64_t id, std::optional<int64_t> client);
// The session's note becomes a general note of its one attendee, created at
// the session's start; the session goes for good. Any other live notes of
// the session become general notes of the same client in the same batch.
DbResult<int64_t> session_to_general_note(Db& db, int64_t session_id);
DbResult<int64_t> general_note_to_session(Db& db, int64_t note_id);
// {"sessions": [...], "notes": [...]}: the client's live notes holding every term.
DbResult<Json> client_note_matches(Db& db, int64_t client_id, const std::string& query);
DbResult<Json> client_crm_events(Db& db, int64_t client_id);

}  // namespace orrimel
