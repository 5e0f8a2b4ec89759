// The steps that lock_app runs on the open database before it closes it.
// Both are called with the db lock held and never stop the lock: a failure
// is recorded by the step itself (or left for the next unlock).
#pragma once

namespace orrimel {

struct AppState;
class Db;

// Folds every note draft into its note; the result is ignored.
void lock_step_commit_drafts(Db& db);
// Runs the backup step in on-lock mode; it records its own failure.
void lock_step_backup(AppState& app, Db& db);

}  // namespace orrimel
