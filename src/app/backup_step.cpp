// The backup step. The caller holds the db lock for the whole step; the step
// takes last_backup under it at most twice, briefly, and never holds it
// while the folder is listed or the database exported, checked or pruned.
#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include "app/backup_step.h"
#include "app/backups.h"
#include "app/state.h"
#include "db/db.h"
#include "platform/files.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

constexpr int64_t PERIODIC_MIN_AGE = 900;

std::unexpected<BackupError> folder_error(int err) {
  return std::unexpected(BackupError::folder(std::error_code(err, std::generic_category())));
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Writes, checks and names one backup; the temporary file never outlives a
// failure of this step.
BackupResult<BackupInfo> make_backup(AppState& app, Db& db, const fs::path& folder) {
  if (auto err = step_fault("backup.folder")) return folder_error(*err);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(BackupError::folder(ec));

  int64_t s = now_unix_seconds(app);
  while (entry_exists(folder / format_backup_file_name(s))) ++s;
  std::string name = format_backup_file_name(s);
  fs::path temp = folder / ("." + name + ".partial");
  fs::path final_path = folder / name;
  fs::remove(temp, ec);
  auto drop_temp = [&] {
    std::error_code ignored;
    fs::remove(temp, ignored);
  };

  DbResult<void> exported = [&]() -> DbResult<void> {
    if (auto injected = db_step_fault("backup.export")) return db_fail(*injected);
    return export_backup(db, temp, db.key());
  }();
  if (!exported) {
    drop_temp();
    return std::unexpected(BackupError::database(exported.error()));
  }
  if (auto synced = sync_file("backup.sync", temp); !synced) {
    drop_temp();
    return std::unexpected(BackupError::folder(synced.error()));
  }
  if (auto injected = db_step_fault("backup.check")) {
    drop_temp();
    return std::unexpected(BackupError::database(*injected));
  }
  if (auto checked = check_database_file(temp, db.key()); !checked) {
    drop_temp();
    return std::unexpected(BackupError::database(checked.error()));
  }
  // A rename in place whose folder sync failed still fails the step: the
  // whole, checked backup is listed, but no later step counts on it.
  if (auto renamed = rename_durably("backup.rename", temp, final_path); !renamed) {
    drop_temp();
    return std::unexpected(BackupError::folder(renamed.error().error));
  }
  struct stat st {};
  if (auto err = step_fault("backup.stat")) return folder_error(*err);
  if (::stat(final_path.c_str(), &st) != 0) return folder_error(errno);
  if (auto pruned = prune_backups(folder, s); !pruned) return std::unexpected(pruned.error());
  return BackupInfo{name, s, static_cast<uint64_t>(st.st_size), false};
}

}  // namespace

BackupOutcome run_backup_step(AppState& app, Db& db, BackupMode mode) {
  auto id = latest_change_id(db);
  if (!id) {
    // Nothing is recorded, but the caller learns why nothing was made.
    BackupOutcome outcome = BackupOutcome::skipped();
    outcome.error = db_error_message(id.error());
    return outcome;
  }

  auto folder = icloud_backup_folder();
  if (!folder) {
    std::string text = backup_error_text(folder.error());
    std::lock_guard lock(app.last_backup_mutex);
    app.last_backup.last_error = text;
    return BackupOutcome::failed(text);
  }

  bool unchanged;
  {
    std::lock_guard lock(app.last_backup_mutex);
    unchanged = app.last_backup.last_change_id && *app.last_backup.last_change_id == *id;
  }
  switch (mode) {
    case BackupMode::Periodic: {
      if (unchanged) return BackupOutcome::skipped();
      auto list = list_backups(*folder);
      if (list) {
        auto newest = newest_backup(*list);
        // A newest backup dated in the future counts as recent.
        if (newest && now_unix_seconds(app) - newest->taken_at < PERIODIC_MIN_AGE) {
          return BackupOutcome::skipped();
        }
      }
      break;
    }
    case BackupMode::OnLock:
      if (unchanged) return BackupOutcome::skipped();
      break;
    case BackupMode::Forced:
      break;
  }

  auto made = make_backup(app, db, *folder);

  std::lock_guard lock(app.last_backup_mutex);
  if (!made) {
    std::string text = backup_error_text(made.error());
    app.last_backup.last_error = text;
    return BackupOutcome::failed(text);
  }
  app.last_backup.last_change_id = *id;
  app.last_backup.last_error.reset();
  write_backup_state(app, *id);
  return BackupOutcome::made_backup(std::move(*made));
}

BackupOutcome backup_if_unlocked(AppState& app, BackupMode mode) {
  std::lock_guard lock(app.db.mutex);
  if (!app.db.db) return BackupOutcome::skipped();
  return run_backup_step(app, *app.db.db, mode);
}

}  // namespace orrimel
