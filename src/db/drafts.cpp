/*
 * Moves drafted text from note_drafts into notes.body and deletes the draft row in the same write
 * batch; the bulk commit gathers the note ids, then runs the single-note commit on each.
 */
#include "db/drafts.h"

#include <vector>

#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"

namespace orrimel {

DbResult<bool> commit_note_draft(Db& db, int64_t note_id) {
  auto draft =
      query_optional_text(db.connection(), "SELECT body FROM note_drafts WHERE note_id = ?1", {note_id});
  if (!draft) return db_fail(draft.error());
  if (!*draft) return false;
  return write_batch(db, ChangeSource::Typed, [&](Db& db) -> DbResult<bool> {
    // IS NOT also compares NULL, so a NULL body still takes the draft. If body and draft are both
    // "abc", no row is updated, yet the draft is deleted below and the result is false.
    auto changed = execute(db.connection(),
                           "UPDATE notes SET body = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', "
                           "'now') WHERE id = ?2 AND body IS NOT ?1",
                           {**draft, note_id});
    if (!changed) return db_fail(changed.error());
    auto removed =
        execute(db.connection(), "DELETE FROM note_drafts WHERE note_id = ?1", {note_id});
    if (!removed) return db_fail(removed.error());
    return *changed > 0;
  });
}

DbResult<int64_t> commit_all_drafts(Db& db) {
  // Ids are collected first because each commit deletes from the table this query reads.
  std::vector<int64_t> ids;
  {
    auto select =
        Statement::prepare(db.connection(), "SELECT note_id FROM note_drafts ORDER BY note_id");
    if (!select) return db_fail(select.error());
    for (;;) {
      auto more = select->step();
      if (!more) return db_fail(more.error());
      if (!*more) break;
      ids.push_back(select->column_int64(0));
    }
  }
  int64_t changed = 0;
  for (int64_t id : ids) {
    auto committed = commit_note_draft(db, id);
    if (!committed) return db_fail(committed.error());
    if (*committed) ++changed;
  }
  return changed;
}

}  // namespace orrimel
