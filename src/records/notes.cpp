/*
 * Serves a note to an editor that saves while its user types, keeping unsaved text in note_drafts
 * apart from the saved body in notes. Loading lays a draft over the saved body, and saving a draft
 * compares against that body, so a draft row exists only where the two differed at the last draft
 * write. Titles have no draft: they are cleaned and written straight to notes in a batch.
 */
#include "records/notes.h"

#include "base/messages.h"
#include "db/statement.h"
#include "records/client_fields.h"
#include "records/record_store.h"

namespace orrimel {

DbResult<NoteView> load_note(Db& db, int64_t id) {
  // Text and time fall back separately from draft to note. An empty draft is not NULL, so a note
  // whose text was wiped while typing loads as empty, not as its saved body. The result columns
  // are not in the order of NoteView's members.
  auto st = prepare_bound(db.connection(),
                          "SELECT n.id, coalesce(d.body, n.body), coalesce(d.saved_at, n.updated_at), "
                          "d.note_id IS NOT NULL, n.title FROM notes n "
                          "LEFT JOIN note_drafts d ON d.note_id = n.id "
                          "WHERE n.id = ?1 AND n.deleted_at IS NULL",
                          {id});
  if (!st) return db_fail(std::move(st.error()));
  auto row = st->step();
  if (!row) return db_fail(std::move(row.error()));
  if (!*row) return db_fail(DbError::message(translate("db.noteGone")));
  return NoteView{st->column_int64(0), st->column_optional_text(4), st->column_text(1),
                  st->column_text(2), st->column_int64(3) != 0};
}

DbResult<std::string> write_note_draft(Db& db, int64_t id, const std::string& text) {
  auto saved = prepare_bound(db.connection(),
                             "SELECT body FROM notes WHERE id = ?1 AND deleted_at IS NULL", {id});
  if (!saved) return db_fail(std::move(saved.error()));
  auto row = saved->step();
  if (!row) return db_fail(std::move(row.error()));
  if (!*row) return db_fail(DbError::message(translate("db.noteGone")));
  // Compared before reset(), because the view points into the statement's current row.
  bool same = saved->column_view(0) == text;
  saved->reset();
  if (same) {
    if (auto r = run_statement(db, "DELETE FROM note_drafts WHERE note_id = ?1", {id}); !r) return db_fail(r.error());
  } else {
    // A first draft names no saved_at and takes the table's own default; a later one replaces both
    // the body and the time.
    auto r = run_statement(db,
                           "INSERT INTO note_drafts (note_id, body) VALUES (?1, ?2) "
                           "ON CONFLICT (note_id) DO UPDATE SET body = excluded.body, "
                           "saved_at = " ORRIMEL_SQL_NOW,
                           {id, text});
    if (!r) return db_fail(r.error());
  }
  // Asked for in a query of its own, since the branch that deletes the draft leaves no saved_at to
  // read.
  auto now = query_optional_text(db.connection(), "SELECT " ORRIMEL_SQL_NOW);
  if (!now) return db_fail(std::move(now.error()));
  return now->value_or(std::string());
}

Result<std::optional<std::string>> clean_title(const std::optional<std::string>& title) {
  std::optional<std::string> cleaned = clean_text(title);
  if (!cleaned) return cleaned;
  for (char& c : *cleaned) {
    // One character for one, so the length stays the same and a CR LF pair becomes two spaces.
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (scalar_count(*cleaned) > TITLE_MAX_CHARACTERS) return fail(translate("db.titleLength"));
  return cleaned;
}

DbResult<void> set_note_title(Db& db, int64_t id, const std::optional<std::string>& title) {
  auto cleaned = clean_title(title);
  if (!cleaned) return db_fail(DbError::message(cleaned.error()));
  return typed_batch(db, [&](Db& db) {
    // IS NOT also compares NULL, so a title can be set from none or cleared to none. An equal
    // title, or a missing or binned note, changes no row and still succeeds.
    return run_statement(db,
                         "UPDATE notes SET title = ?2, updated_at = " ORRIMEL_SQL_NOW
                         " WHERE id = ?1 AND deleted_at IS NULL AND title IS NOT ?2",
                         {id, *cleaned});
  });
}

Json write_note_view(const NoteView& view) {
  Json out = Json::object();
  out["id"] = view.id;
  out["title"] = optional_text_json(view.title);
  out["body"] = view.body;
  out["updated_at"] = view.updated_at;
  out["draft"] = view.draft;
  return out;
}

void write_session_note(Json& object, const NoteView& view) { object["note"] = write_note_view(view); }

}  // namespace orrimel
