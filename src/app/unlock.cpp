#include "app/unlock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "app/backups.h"
#include "app/export_save.h"
#include "app/owner_check.h"
#include "app/restore.h"
#include "app/state.h"
#include "base/messages.h"
#include "base/wipe.h"
#include "db/db.h"
#include "db/drafts.h"
#include "db/overview.h"
#include "db/settings.h"
#include "platform/files.h"
#include "records/bin_purge.h"
#include "records/blank_clients.h"
#include "vault/keychain.h"
#include "vault/recovery_key.h"

namespace orrimel {

namespace {

std::filesystem::path with_extension(const std::filesystem::path& path, const char* extension) {
  std::filesystem::path out = path;
  out.replace_extension(extension);
  return out;
}

// Present when its metadata can be read; any failure counts as absent.
bool database_file_present(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

Reply vault_failure(VaultError error) { return fail(vault_error_string(std::move(error))); }
Reply db_failure(DbError error) { return fail(db_error_string(std::move(error))); }

std::expected<void, VaultError> secrets_ready(AppState& app) {
  if (app.services.secrets == nullptr)
    return std::unexpected(VaultError::keychain("No secret store is set up."));
  return {};
}

// Opens with the pending key of an interrupted key change and makes it the
// key of the secret store; the pending item stays until that has worked.
Result<Db> open_with_pending_key(AppState& app, SecretStore& secrets) {
  auto pending = keychain_get_password(secrets, PENDING_KEY_ITEM);
  if (!pending) {
    if (pending.error() == SECRET_NOT_FOUND) return fail(db_error_string(DbError::wrong_key()));
    return fail(vault_error_string(VaultError::keychain(keychain_status_text(secrets, pending.error()))));
  }
  auto key = key_from_hex(*pending);
  wipe_bytes(pending->data(), pending->size());
  if (!key) return fail(vault_error_string(key.error()));
  auto opened = open_and_migrate(app.database_path, *key);
  if (!opened) return fail(db_error_string(std::move(opened.error())));
  auto stored = store_database_key(secrets, *key);
  if (!stored) return fail(vault_error_string(stored.error()));  // the Db is dropped: closed, key wiped
  keychain_delete_password(secrets, PENDING_KEY_ITEM);
  return std::move(*opened);
}

// Removes one entry by its own type: a regular file or a link (the link
// itself, never what it points to); anything else stays.
void remove_leftover(const std::filesystem::path& path) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) return;
  if (S_ISREG(own.st_mode) || S_ISLNK(own.st_mode)) ::unlink(path.c_str());
}

// The working files an operation stopped by a crash leaves behind, matched
// by exact name: in the backups folder ".<backup name>.partial" and its
// "-journal"; in the data folder the re-encrypted copy's journal, the
// incoming file of a sent backup and the backup state's temporary file. The
// files the settling of a restore or key change needs are not among them.
// The caller holds database_files_mutex with the slot empty, so no backup,
// key change or restore is running.
void remove_working_leftovers(AppState& app) {
  std::lock_guard state_lock(app.last_backup_mutex);
  std::filesystem::path journal = rekeying_path(app.database_path);
  journal += "-journal";
  remove_leftover(journal);
  remove_leftover(app.data_folder / INCOMING_FILE);
  remove_leftover(app.data_folder / (std::string(BACKUP_STATE_FILE) + ".tmp"));
  auto folder = icloud_backup_folder();
  if (!folder) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file_name = it->path().filename().string();
    std::string_view name = file_name;
    if (!name.starts_with('.')) continue;
    for (std::string_view ending : {std::string_view(".partial"), std::string_view(".partial-journal")}) {
      if (!name.ends_with(ending)) continue;
      if (parse_backup_file_name(name.substr(1, name.size() - 1 - ending.size()))) remove_leftover(it->path());
    }
  }
}

// The last steps of both commands: overview, auto-lock setting, slot. The
// caller holds database_files_mutex, so the slot holds no newer database
// than this one.
Reply place_in_slot(AppState& app, std::unique_ptr<Db> db) {
  auto overview = database_overview(*db);
  if (!overview) return db_failure(std::move(overview.error()));  // db dropped with its key
  Json answer = write_database_overview(*overview);
  apply_auto_lock_setting(app, *db);
  std::unique_ptr<Db> replaced;
  {
    std::lock_guard lock(app.db.mutex);
    replaced = std::move(app.db.db);
    app.db.db = std::move(db);
  }
  replaced.reset();  // closed, key wiped
  return answer;
}

// True when a database is in the slot already; `answer` is then its
// overview (computed under the db lock) or the failure's text.
bool answer_if_unlocked(AppState& app, Reply& answer) {
  std::lock_guard lock(app.db.mutex);
  if (!app.db.db) return false;
  auto overview = database_overview(*app.db.db);
  if (overview) {
    answer = write_database_overview(*overview);
  } else {
    answer = db_failure(std::move(overview.error()));
  }
  return true;
}

}  // namespace

std::filesystem::path rekeying_path(const std::filesystem::path& database_path) {
  return with_extension(database_path, ".db.rekeying");
}

std::filesystem::path before_key_change_path(const std::filesystem::path& database_path) {
  return with_extension(database_path, ".db.before-key-change");
}

Reply unlock(AppState& app) {
  if (Reply open; answer_if_unlocked(app, open)) return open;
  if (auto asked = ask_device_owner(app, "touchId.unlock"); !asked) return fail(asked.error());
  if (auto ready = secrets_ready(app); !ready) return vault_failure(ready.error());
  SecretStore& secrets = *app.services.secrets;

  // From here to the slot no restore, key change or other unlock runs. One
  // that put its database in the slot while this one asked or waited wins:
  // its overview is the answer, and this unlock opens nothing.
  std::lock_guard files(app.database_files_mutex);
  if (Reply open; answer_if_unlocked(app, open)) return open;

  // A restore stopped between moving the old database aside and moving the
  // restored copy in is settled first, so that no new database is made.
  if (auto settled = settle_interrupted_restore(app); !settled) return fail(settled.error());

  bool present = database_file_present(app.database_path);
  auto key = get_or_create_database_key(secrets, !present);
  if (!key) return vault_failure(key.error());

  auto opened = open_and_migrate(app.database_path, *key);
  key->wipe();
  std::unique_ptr<Db> db;
  if (opened) {
    // A key change that had not swapped the files yet is abandoned.
    keychain_delete_password(secrets, PENDING_KEY_ITEM);
    db = std::make_unique<Db>(std::move(*opened));
  } else if (opened.error().kind == DbErrorKind::WrongKey) {
    auto settled = open_with_pending_key(app, secrets);
    if (!settled) return fail(settled.error());
    db = std::make_unique<Db>(std::move(*settled));
  } else {
    return db_failure(std::move(opened.error()));
  }

  // Tidying: each failure is left for the next unlock.
  delete_database_files(rekeying_path(app.database_path));
  delete_database_files(before_key_change_path(app.database_path));
  if (!step_fault("unlock.remove_leftovers")) remove_working_leftovers(app);
  settle_interrupted_exports(app.data_folder, *db);
  (void)commit_all_drafts(*db);
  (void)purge_expired_bin(*db);
  (void)discard_blank_clients(*db, std::nullopt);

  return place_in_slot(app, std::move(db));
}

Reply unlock_with_recovery_key(AppState& app, const std::string& recovery_key) {
  auto key = parse_recovery_key(recovery_key);
  if (!key) return vault_failure(key.error());
  if (!database_file_present(app.database_path)) return fail(translate("app.noDatabase"));
  if (auto asked = ask_device_owner(app, "touchId.unlockRecovery"); !asked) return fail(asked.error());
  if (auto ready = secrets_ready(app); !ready) return vault_failure(ready.error());

  // Opened and placed with no restore or key change moving the file between.
  std::lock_guard files(app.database_files_mutex);
  auto opened = open_and_migrate(app.database_path, *key);
  if (!opened) {
    if (opened.error().kind == DbErrorKind::WrongKey) return fail(translate("app.wrongRecoveryKey"));
    return db_failure(std::move(opened.error()));
  }
  auto db = std::make_unique<Db>(std::move(*opened));
  auto stored = store_database_key(*app.services.secrets, *key);
  if (!stored) return vault_failure(stored.error());  // db dropped with its key
  settle_interrupted_exports(app.data_folder, *db);
  (void)commit_all_drafts(*db);
  return place_in_slot(app, std::move(db));
}

}  // namespace orrimel
