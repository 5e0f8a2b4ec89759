#include "app/backup_step.h"

#include "app/state.h"

namespace orrimel {

BackupOutcome backup_if_unlocked(AppState& app, BackupMode mode) {
  std::lock_guard lock(app.db.mutex);
  if (!app.db.db) return BackupOutcome::skipped();
  return run_backup_step(app, *app.db.db, mode);
}

}  // namespace orrimel
