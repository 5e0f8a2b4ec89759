#include "app/key_change.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "app/backup_step.h"
#include "app/backups.h"
#include "app/router.h"
#include "app/state.h"
#include "app/unlock.h"
#include "base/messages.h"
#include "db/db.h"
#include "db/drafts.h"
#include "db/settings.h"
#include "platform/files.h"
#include "vault/keychain.h"
#include "vault/recovery_key.h"
#include "vault/touch_id.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

fs::path companion(const fs::path& path, const char* suffix) {
  fs::path p = path;
  p += suffix;
  return p;
}

// Deletes the pending item unless the step is made to fail (a failed
// delete passes silently, like the store's own).
void delete_pending_item(SecretStore& secrets, std::string_view step) {
  if (step_fault(step)) return;
  keychain_delete_password(secrets, PENDING_KEY_ITEM);
}

std::string rekey_failed(const std::error_code& error) {
  return translate_with("app.rekeyFailed", {{"error", io_error_text(error)}});
}

// The re-encrypted copy: exported under the new key, flushed to disk and
// checked with the new key.
DbResult<void> write_rekeyed_copy(Db& db, const fs::path& copy, const DatabaseKey& new_key) {
  if (auto injected = db_step_fault("rekey.export")) return db_fail(*injected);
  if (auto r = export_backup(db, copy, new_key); !r) return r;
  if (auto synced = sync_file("rekey.sync", copy); !synced) {
    return db_fail(DbError::sqlite(io_error_text(synced.error())));
  }
  if (auto injected = db_step_fault("rekey.check")) return db_fail(*injected);
  auto checked = check_database_file(copy, new_key);
  if (!checked) return db_fail(checked.error());
  return {};
}

// After the swap: renames the kept old file back to the database path and
// rolls back. Unless the old file is surely back (renamed and its folder
// synced), the pending item stays, so that whichever file the disk holds
// one stored key opens it and the next unlock settles the rest.
void put_back_old_file(AppState& app, const fs::path& kept, const DatabaseKey& old_key) {
  bool put_back = rename_durably("rekey.put_back", kept, app.database_path).has_value();
  roll_back_key_change(app, old_key, put_back);
}

Json backup_answer(const BackupOutcome& outcome) {
  Json inner = Json::object();
  switch (outcome.kind) {
    case BackupOutcome::Kind::Made:
      inner["Ok"] = backup_info_json(outcome.made);
      break;
    case BackupOutcome::Kind::Failed:
      inner["Err"] = outcome.error;
      break;
    case BackupOutcome::Kind::Skipped:
      inner["Err"] = outcome.error.empty() ? translate("app.noBackupMade") : outcome.error;
      break;
  }
  Json out = Json::object();
  out["backup"] = std::move(inner);
  return out;
}

}  // namespace

void roll_back_key_change(AppState& app, const DatabaseKey& old_key, bool database_file_is_old) {
  if (database_file_is_old) delete_pending_item(*app.services.secrets, "rekey.rollback.delete_pending");
  delete_database_files(rekeying_path(app.database_path));
  if (db_step_fault("rekey.rollback.open")) return;
  auto reopened = open_and_migrate(app.database_path, old_key);
  if (!reopened) return;  // locked; the person unlocks again
  app.db.db = std::make_unique<Db>(std::move(*reopened));
}

Reply change_key(AppState& app) {
  SecretStore& secrets = *app.services.secrets;
  // No unlock or restore opens or moves the files during the change.
  std::lock_guard files(app.database_files_mutex);
  auto held = hold_db(app);
  if (!held) return fail(held.error());
  Db& db = held->db();

  if (auto committed = commit_all_drafts(db); !committed) return fail(db_error_string(committed.error()));
  auto confirmed_at = get_setting(db, "recovery_key_confirmed_at");
  if (!confirmed_at) return fail(db_error_string(confirmed_at.error()));
  if (*confirmed_at) {
    // Ties a confirmation without a fingerprint to the old key, so the new
    // recovery key counts as unconfirmed.
    auto confirmed_for = get_setting(db, "recovery_key_confirmed_for");
    if (!confirmed_for) return fail(db_error_string(confirmed_for.error()));
    if (!*confirmed_for) {
      auto put = put_setting(db, ChangeSource::System, "recovery_key_confirmed_for",
                             recovery_key_fingerprint(db.key()));
      if (!put) return fail(db_error_string(put.error()));
    }
  }

  BackupOutcome before = run_backup_step(app, db, BackupMode::Forced);
  if (before.kind == BackupOutcome::Kind::Failed) {
    return fail(translate_with("app.rekeyNoBackup", {{"error", before.error}}));
  }

  auto new_key = random_key_bytes();
  if (!new_key) return fail(vault_error_string(new_key.error()));

  const fs::path copy = rekeying_path(app.database_path);
  const fs::path kept = before_key_change_path(app.database_path);
  delete_database_files(copy);
  if (auto written = write_rekeyed_copy(db, copy, *new_key); !written) {
    delete_database_files(copy);
    return fail(translate_with("app.rekeyCheckFailed", {{"error", db_error_message(written.error())}}));
  }

  if (auto injected = vault_step_fault("rekey.store_pending")) return fail(vault_error_string(*injected));
  if (auto parked = store_pending_key(secrets, *new_key); !parked) return fail(vault_error_string(parked.error()));

  // From here the slot is empty until the end or the roll-back; the db lock
  // stays held, so nothing else sees the application locked meanwhile.
  const DatabaseKey old_key = db.key();
  app.db.db.reset();

  struct stat wal {};
  if (::stat(companion(app.database_path, "-wal").c_str(), &wal) == 0 && wal.st_size != 0) {
    roll_back_key_change(app, old_key, true);
    return fail(translate("app.rekeyNotClosed"));
  }
  std::error_code ignored;
  fs::remove(companion(app.database_path, "-wal"), ignored);
  fs::remove(companion(app.database_path, "-shm"), ignored);
  delete_database_files(kept);

  // A link in place whose folder sync failed leaves the old file where it
  // was: the roll-back is the same, and the next unlock removes the link.
  if (auto linked = link_durably("rekey.link", app.database_path, kept); !linked) {
    roll_back_key_change(app, old_key, true);
    return fail(rekey_failed(linked.error().error));
  }
  if (auto swapped = rename_durably("rekey.rename", copy, app.database_path); !swapped) {
    if (swapped.error().took_effect) {
      // The new file is at the database path, if perhaps not for good: undo
      // it as after a swap.
      put_back_old_file(app, kept, old_key);
    } else {
      (void)remove_file("rekey.remove_kept", kept);
      roll_back_key_change(app, old_key, true);
    }
    return fail(rekey_failed(swapped.error().error));
  }

  auto opened = [&]() -> DbResult<Db> {
    if (auto injected = db_step_fault("rekey.open")) return db_fail(*injected);
    return open_and_migrate(app.database_path, *new_key);
  }();
  if (!opened) {
    put_back_old_file(app, kept, old_key);
    return fail(translate_with("app.rekeyOpenFailed", {{"error", db_error_message(opened.error())}}));
  }

  auto stored = [&]() -> std::expected<void, VaultError> {
    if (auto injected = vault_step_fault("rekey.store_key")) return std::unexpected(*injected);
    return store_database_key(secrets, *new_key);
  }();
  if (!stored) {
    // Unlocked under the new key; the pending item and the kept old file
    // are left for the next unlock to settle.
    app.db.db = std::make_unique<Db>(std::move(*opened));
    return fail(translate_with("app.rekeyKeychain", {{"error", vault_error_message(stored.error())}}));
  }
  delete_pending_item(secrets, "rekey.delete_pending");
  (void)remove_file("rekey.remove_kept", kept);

  auto changed_at = [&]() -> DbResult<void> {
    if (auto injected = db_step_fault("rekey.put_setting")) return db_fail(*injected);
    return put_setting(*opened, ChangeSource::System, "key_changed_at", std::to_string(now_unix_seconds(app)));
  }();
  if (!changed_at) return fail(db_error_string(changed_at.error()));  // the new Db closes here

  apply_auto_lock_setting(app, *opened);
  {
    std::lock_guard backup_lock(app.last_backup_mutex);
    app.last_backup.last_change_id.reset();
    write_backup_state(app, std::nullopt);
  }
  BackupOutcome after = run_backup_step(app, *opened, BackupMode::Forced);
  app.db.db = std::make_unique<Db>(std::move(*opened));
  return backup_answer(after);
}

}  // namespace orrimel
