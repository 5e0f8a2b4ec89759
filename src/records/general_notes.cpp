/*
 * Keeps a client's general notes and moves notes between that form and sessions. A general note
 * carries contact_id and no session_id; converting it fills session_id and clears contact_id, and
 * the way back does the reverse. Unsaved text sits in note_drafts: listing and searching prefer it
 * to the saved body, while binning and converting fold it in first. Checks that can refuse a
 * command run before its typed_batch, and the linked writes share one batch.
 */
#include "records/general_notes.h"

#include <sqlite3.h>

#include <algorithm>

#include "base/messages.h"
#include "db/drafts.h"
#include "db/statement.h"
#include "records/defaults.h"
#include "records/record_store.h"
#include "records/search.h"
#include "records/sessions.h"

namespace orrimel {

namespace {

DbError message(const char* key) { return DbError::message(translate(key)); }

DbResult<bool> live_client(Db& db, int64_t id) {
  // A binned client counts as missing, so callers answer both cases with the same message.
  return row_exists(db, "SELECT 1 FROM contacts WHERE id = ?1 AND deleted_at IS NULL", id);
}

// Folds the note's draft in before a conversion or a binning; its failure is
// ignored, as the command goes on with the saved body.
void fold_draft(Db& db, int64_t note_id) { (void)commit_note_draft(db, note_id); }

}  // namespace

DbResult<Json> list_client_notes(Db& db, int64_t client_id) {
  Json list = Json::array();
  auto done = read_rows(db,
                        "SELECT n.id, n.title, n.created_at, substr(coalesce(d.body, n.body), 1, 1200) "
                        "FROM notes n LEFT JOIN note_drafts d ON d.note_id = n.id "
                        "WHERE n.contact_id = ?1 AND n.session_id IS NULL AND n.deleted_at IS NULL "
                        "ORDER BY n.created_at DESC, n.id DESC",
                        client_id, [&](Statement& row) {
                          Json out = Json::object();
                          out["id"] = row.column_int64(0);
                          out["title"] = optional_text_json(row.column_optional_text(1));
                          out["written_at"] = row.column_text(2);
                          out["preview"] = row.column_text(3);
                          list.push_back(std::move(out));
                        });
  if (!done) return db_fail(std::move(done.error()));
  return list;
}

DbResult<int64_t> create_general_note(Db& db, int64_t client_id) {
  auto live = live_client(db, client_id);
  if (!live) return db_fail(std::move(live.error()));
  if (!*live) return db_fail(message("db.clientNotInList"));
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    // The body starts as '' rather than NULL; discard_blank_note looks for exactly that when an
    // untouched note is left behind.
    if (auto r = run_statement(db, "INSERT INTO notes (contact_id, body) VALUES (?1, '')", {client_id}); !r) {
      return db_fail(std::move(r.error()));
    }
    return sqlite3_last_insert_rowid(db.connection());
  });
}

DbResult<bool> discard_blank_note(Db& db, int64_t id) {
  // Blank means no title, an empty saved body and no draft with text. An empty draft doesn't keep
  // a note alive, but one typed character in a draft does. Session notes never match.
  auto blank = row_exists(db,
                          "SELECT 1 FROM notes n WHERE n.id = ?1 AND n.session_id IS NULL "
                          "AND n.title IS NULL AND n.body = '' AND NOT EXISTS "
                          "(SELECT 1 FROM note_drafts d WHERE d.note_id = n.id AND d.body <> '')",
                          id);
  if (!blank) return db_fail(std::move(blank.error()));
  // Also the answer for an id that doesn't exist: false means nothing was deleted, not that
  // something failed.
  if (!*blank) return false;
  return typed_batch(db, [&](Db& db) -> DbResult<bool> {
    // Drafts refer to the note by note_id, so they go before the note itself, in the same batch.
    if (auto r = run_statement(db, "DELETE FROM note_drafts WHERE note_id = ?1", {id}); !r) {
      return db_fail(std::move(r.error()));
    }
    if (auto r = run_statement(db, "DELETE FROM notes WHERE id = ?1", {id}); !r) return db_fail(std::move(r.error()));
    return true;
  });
}

DbResult<void> bin_note(Db& db, int64_t id, bool restore) {
  fold_draft(db, id);
  return typed_batch(db, [&](Db& db) {
    // The deleted_at conditions make repeats harmless: binning a binned note keeps its first
    // deletion time, and restoring a live one leaves updated_at alone. A session's note is not
    // changed by either statement.
    return restore ? run_statement(db,
                                   "UPDATE notes SET deleted_at = NULL, updated_at = " ORRIMEL_SQL_NOW
                                   " WHERE id = ?1 AND deleted_at IS NOT NULL AND session_id IS NULL",
                                   {id})
                   : run_statement(db,
                                   "UPDATE notes SET deleted_at = " ORRIMEL_SQL_NOW ", updated_at = " ORRIMEL_SQL_NOW
                                   " WHERE id = ?1 AND deleted_at IS NULL AND session_id IS NULL",
                                   {id});
  });
}

DbResult<std::optional<int64_t>> take_note_out_of_bin(Db& db, int64_t id, std::optional<int64_t> client) {
  std::optional<int64_t> owner;
  std::string created_at;
  std::optional<int64_t> legacy_id;
  // A separate flag is needed because a binned note may have no contact_id, so an empty owner
  // doesn't show whether a row was found.
  bool found = false;
  auto done = read_rows(db,
                        "SELECT contact_id, created_at, legacy_id FROM notes "
                        "WHERE id = ?1 AND deleted_at IS NOT NULL AND session_id IS NULL",
                        id, [&](Statement& row) {
                          found = true;
                          owner = row.column_optional_int64(0);
                          created_at = row.column_text(1);
                          legacy_id = row.column_optional_int64(2);
                        });
  if (!done) return db_fail(std::move(done.error()));
  if (!found) return db_fail(message("db.noteNotInBin"));
  // A note that still has its client simply returns to that client: the client argument is ignored
  // and the answer is none. Only a note without an owner needs the argument and becomes a session,
  // whose id is the answer.
  if (owner) {
    auto restored = typed_batch(db, [&](Db& db) {
      return run_statement(db, "UPDATE notes SET deleted_at = NULL, updated_at = " ORRIMEL_SQL_NOW " WHERE id = ?1",
                           {id});
    });
    if (!restored) return db_fail(std::move(restored.error()));
    return std::optional<int64_t>();
  }
  if (!client) return db_fail(message("db.chooseNoteClient"));
  auto live = live_client(db, *client);
  if (!live) return db_fail(std::move(live.error()));
  if (!*live) return db_fail(message("db.clientNotInList"));
  // make_session_for_note
  return typed_batch(db, [&](Db& db) -> DbResult<std::optional<int64_t>> {
    // The session takes over the note's legacy_id only if no session has it yet. With 12 on the
    // note, the new session gets 12 when it is free and NULL when it is taken. IS also accepts
    // NULL, and a note without a legacy_id gives NULL whichever way the test goes.
    auto taken = query_int64(db.connection(), "SELECT EXISTS (SELECT 1 FROM sessions WHERE legacy_id IS ?1)",
                             {legacy_id});
    if (!taken) return db_fail(std::move(taken.error()));
    std::optional<int64_t> session_legacy = *taken ? std::nullopt : legacy_id;
    if (auto r = run_statement(db, "INSERT INTO sessions (starts_at, legacy_id) VALUES (?1, ?2)",
                               {created_at, session_legacy});
        !r) {
      return db_fail(std::move(r.error()));
    }
    // Read before the attendee insert, which would replace the connection's last row id with its
    // own.
    int64_t session_id = sqlite3_last_insert_rowid(db.connection());
    if (auto r = run_statement(db, "INSERT INTO session_attendees (session_id, contact_id) VALUES (?1, ?2)",
                               {session_id, *client});
        !r) {
      return db_fail(std::move(r.error()));
    }
    // Linking the note and taking it out of the bin is one update, so the note doesn't come back
    // without an owner.
    if (auto r = run_statement(db,
                               "UPDATE notes SET session_id = ?2, deleted_at = NULL, updated_at = " ORRIMEL_SQL_NOW
                               " WHERE id = ?1",
                               {id, session_id});
        !r) {
      return db_fail(std::move(r.error()));
    }
    return std::optional<int64_t>(session_id);
  });
}

DbResult<int64_t> session_to_general_note(Db& db, int64_t session_id) {
  auto session = load_session(db, session_id);
  if (!session) return db_fail(std::move(session.error()));
  auto attendee_rows =
      query_int64(db.connection(), "SELECT count(*) FROM session_attendees WHERE session_id = ?1", {session_id});
  if (!attendee_rows) return db_fail(std::move(attendee_rows.error()));
  // Both the raw row count and the loaded list must be one. The list makes front() below valid,
  // and the count keeps an attendee row that isn't in the list from being deleted unnoticed.
  if (*attendee_rows != 1 || session->attendees.size() != 1) return db_fail(message("db.toNoteOneClient"));
  // The session row is deleted at the end and a general note has no place for its labels, so they
  // block the conversion.
  if (!session->label_ids.empty()) return db_fail(message("db.toNoteLabels"));
  // An unset attendance passes as well as "attended". Sessions made by general_note_to_session are
  // marked "attended", so this check lets them be turned back.
  if (session->attendance && *session->attendance != "attended") return db_fail(message("db.toNoteAttendance"));
  // Taken from the loaded session now, as the statements below remove the rows that tie note,
  // client and session together.
  int64_t note_id = session->note.id;
  int64_t client_id = session->attendees.front().id;
  fold_draft(db, note_id);
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    // The session's start becomes the note's created_at, the reverse of general_note_to_session,
    // so a note sent there and back keeps its place in the list. The notes updated next keep their
    // own dates.
    if (auto r = run_statement(db,
                               "UPDATE notes SET session_id = NULL, contact_id = ?2, created_at = ?3, "
                               "updated_at = " ORRIMEL_SQL_NOW " WHERE id = ?1",
                               {note_id, client_id, session->starts_at});
        !r) {
      return db_fail(std::move(r.error()));
    }
    // The session's other notes would go with the session row through the
    // cascade; they stay, as general notes of the same client.
    if (auto r = run_statement(db,
                               "UPDATE notes SET session_id = NULL, contact_id = ?2, updated_at = " ORRIMEL_SQL_NOW
                               " WHERE session_id = ?1 AND id <> ?3",
                               {session_id, client_id, note_id});
        !r) {
      return db_fail(std::move(r.error()));
    }
    // The notes have been detached by now, so deleting the attendees and then the session takes no
    // note along.
    if (auto r = run_statement(db, "DELETE FROM session_attendees WHERE session_id = ?1", {session_id}); !r) {
      return db_fail(std::move(r.error()));
    }
    if (auto r = run_statement(db, "DELETE FROM sessions WHERE id = ?1", {session_id}); !r) {
      return db_fail(std::move(r.error()));
    }
    return note_id;
  });
}

DbResult<int64_t> general_note_to_session(Db& db, int64_t note_id) {
  std::optional<int64_t> client_id;
  std::string created_at;
  auto done = read_rows(db,
                        "SELECT n.contact_id, n.created_at FROM notes n JOIN contacts c ON c.id = n.contact_id "
                        "WHERE n.id = ?1 AND n.session_id IS NULL AND n.deleted_at IS NULL "
                        "AND c.deleted_at IS NULL",
                        note_id, [&](Statement& row) {
                          client_id = row.column_int64(0);
                          created_at = row.column_text(1);
                        });
  if (!done) return db_fail(std::move(done.error()));
  if (!client_id) return db_fail(message("db.generalNoteGone"));
  auto minutes = read_session_minutes(db);
  if (!minutes) return db_fail(std::move(minutes.error()));
  fold_draft(db, note_id);
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    // The note's created_at becomes the start, and the length is the usual session length read
    // above, as a general note has none of its own.
    if (auto r = run_statement(db,
                               "INSERT INTO sessions (starts_at, duration_minutes, attendance) "
                               "VALUES (?1, ?2, 'attended')",
                               {created_at, *minutes});
        !r) {
      return db_fail(std::move(r.error()));
    }
    int64_t session_id = sqlite3_last_insert_rowid(db.connection());
    if (auto r = run_statement(db, "INSERT INTO session_attendees (session_id, contact_id) VALUES (?1, ?2)",
                               {session_id, *client_id});
        !r) {
      return db_fail(std::move(r.error()));
    }
    // The client is now reached through session_attendees; clearing contact_id keeps the note from
    // being both general and part of a session.
    if (auto r = run_statement(db,
                               "UPDATE notes SET session_id = ?2, contact_id = NULL, updated_at = " ORRIMEL_SQL_NOW
                               " WHERE id = ?1",
                               {note_id, session_id});
        !r) {
      return db_fail(std::move(r.error()));
    }
    return session_id;
  });
}

DbResult<Json> client_note_matches(Db& db, int64_t client_id, const std::string& query) {
  Json answer = Json::object();
  // Both lists exist before the early return, so a query without terms gives the same shape as one
  // without matches.
  answer["sessions"] = Json::array();
  answer["notes"] = Json::array();
  std::vector<std::string> terms = search_terms(query);
  if (terms.empty()) return answer;
  // Two kinds of note qualify: the client's own general notes, and notes of live sessions the
  // client attended. The conditions added below are joined with AND, so a note must contain every
  // term.
  std::string sql =
      "SELECT n.session_id, n.id FROM notes n LEFT JOIN note_drafts d ON d.note_id = n.id "
      "WHERE n.deleted_at IS NULL AND ((n.contact_id = ?1 AND n.session_id IS NULL) OR "
      "(n.session_id IN (SELECT s.id FROM sessions s JOIN session_attendees a ON a.session_id = s.id "
      "WHERE a.contact_id = ?1 AND s.deleted_at IS NULL)))";
  // The first terms are conditions of their own; the rest go in one JSON
  // array, so the statement's depth and number of values stay bounded.
  constexpr size_t TERMS_IN_STATEMENT = 32;
  // Title and body are joined into one text, so terms may match in different places. A missing
  // title has to become '', because joining NULL would make the whole text NULL and no term could
  // be found in it.
  constexpr std::string_view TEXT = "lower(coalesce(n.title, '') || ' ' || coalesce(d.body, n.body))";
  const size_t own = std::min(terms.size(), TERMS_IN_STATEMENT);
  for (size_t i = 0; i < own; ++i) {
    // ?1 is the client, so term i sits at ?(i + 2). With 40 terms, ?2 to ?33 hold the first 32 and
    // ?34 holds the other 8 as an array; the bind calls below must follow the same numbering.
    sql += " AND instr(" + std::string(TEXT) + ", ?" + std::to_string(i + 2) + ") > 0";
  }
  Json more = Json::array();
  for (size_t i = own; i < terms.size(); ++i) more.push_back(terms[i]);
  if (!more.empty()) {
    // Written as "no remaining term is absent", which is the same as requiring each of them.
    sql += " AND NOT EXISTS (SELECT 1 FROM json_each(?" + std::to_string(own + 2) + ") t WHERE instr(" +
           std::string(TEXT) + ", t.value) = 0)";
  }
  auto st = Statement::prepare(db.connection(), sql);
  if (!st) return db_fail(std::move(st.error()));
  st->bind(1, client_id);
  for (size_t i = 0; i < own; ++i) st->bind(static_cast<int>(i + 2), terms[i]);
  // The replace handler puts a substitute character in place of invalid UTF-8, where the default
  // handler would throw.
  if (!more.empty()) st->bind(static_cast<int>(own + 2), more.dump(-1, ' ', false, Json::error_handler_t::replace));
  auto done = for_each_row(*st, [&](Statement& row) {
    // A note in a session is reported by its session's id, a general note by its own.
    if (auto session = row.column_optional_int64(0)) {
      answer["sessions"].push_back(*session);
    } else {
      answer["notes"].push_back(row.column_int64(1));
    }
  });
  if (!done) return db_fail(std::move(done.error()));
  return answer;
}

DbResult<Json> client_crm_events(Db& db, int64_t client_id) {
  Json list = Json::array();
  auto done = read_rows(db,
                        "SELECT id, occurred_at, type, summary, detail FROM timeline WHERE contact_id = ?1 "
                        "ORDER BY occurred_at DESC, id DESC",
                        client_id, [&](Statement& row) {
                          // The type column is handed out as "kind". Summary and detail may be
                          // NULL and go through optional_text_json; the other columns are read as
                          // present.
                          Json out = Json::object();
                          out["id"] = row.column_int64(0);
                          out["occurred_at"] = row.column_text(1);
                          out["kind"] = row.column_text(2);
                          out["summary"] = optional_text_json(row.column_optional_text(3));
                          out["detail"] = optional_text_json(row.column_optional_text(4));
                          list.push_back(std::move(out));
                        });
  if (!done) return db_fail(std::move(done.error()));
  return list;
}

}  // namespace orrimel
