// Folding note drafts into their notes. Drafts are written directly (they
// are not change-logged); a commit is one sealed write batch, so the history
// gets one entry per commit. Callers hold the db lock.
#pragma once
#include <cstdint>

#include "db/error.h"

namespace orrimel {

class Db;

// Folds the note's draft into notes.body (typed, or sample while the sample
// flag is set) and deletes the draft; true when the body changed. No draft:
// false, and no transaction is started. A failure leaves the draft.
DbResult<bool> commit_note_draft(Db& db, int64_t note_id);

// Commits every draft in ascending note id, each in its own batch; answers
// how many bodies changed, or the first failure (earlier commits stay).
DbResult<int64_t> commit_all_drafts(Db& db);

}  // namespace orrimel
