// Backups of the encrypted database in the cloud-drive backups folder:
// names, listing, thinning, the export, the backup step's parts and
// "backup-state.json".
//
// The backups folder is HOME + "Library/Mobile Documents/com~apple~CloudDocs"
// + "Orrimel Backups"; a backup is written and checked as
// "." + name + ".partial" and only then renamed to its name, so a listing
// never shows a half-written backup.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/backup_step.h"
#include "base/civil_date.h"
#include "base/json.h"
#include "db/error.h"
#include "db/key.h"
#include "vault/vault_error.h"

namespace orrimel {

struct AppState;
class Db;

struct BackupError {
  enum class Kind { NoICloud, Folder, Db, NotABackup };
  Kind kind = Kind::NoICloud;
  std::error_code io;  // Folder
  DbError db;          // Db
  std::string name;    // NotABackup

  static BackupError no_icloud() { return {}; }
  static BackupError folder(std::error_code e) { return {Kind::Folder, e, {}, {}}; }
  static BackupError database(DbError e) { return {Kind::Db, {}, std::move(e), {}}; }
  static BackupError not_a_backup(std::string n) { return {Kind::NotABackup, {}, {}, std::move(n)}; }
};

template <typename T>
using BackupResult = std::expected<T, BackupError>;

// The text that reaches the page.
std::string backup_error_text(const BackupError& error);

inline constexpr std::string_view ICLOUD_DRIVE_PATH = "Library/Mobile Documents/com~apple~CloudDocs";
inline constexpr std::string_view BACKUPS_FOLDER_NAME = "Orrimel Backups";
inline constexpr std::string_view BACKUP_STATE_FILE = "backup-state.json";

// HOME + the cloud-drive folder + "Orrimel Backups"; NoICloud when HOME is
// unset or the cloud-drive folder is not a directory. Whether the backups
// folder itself exists is not checked.
BackupResult<std::filesystem::path> icloud_backup_folder();

// "Orrimel YYYY-MM-DDTHH-MM-SSZ.ombackup" of a UTC time (the year
// zero-padded to four digits).
std::string format_backup_file_name(int64_t seconds);
// The time a backup name (or its ".name" / ".name.icloud" form) carries.
std::optional<int64_t> parse_backup_file_name(std::string_view name);

Json backup_info_json(const BackupInfo& info);

// Newest first; placeholders listed under the backup's own name; a missing
// folder is an empty list.
BackupResult<std::vector<BackupInfo>> list_backups(const std::filesystem::path& folder);
std::optional<BackupInfo> newest_backup(const std::vector<BackupInfo>& list);

// The wall clock of the state's clock in whole seconds; 0 before 1970.
int64_t now_unix_seconds(const AppState& app);

// SELECT coalesce(max(id), 0) FROM change_log.
DbResult<int64_t> latest_change_id(Db& db);

// A complete copy of the open database under `key`, with its schema
// version, at `path`. Not a write batch; caller holds the db lock. After a
// failure the attachment is detached again so a later export can attach.
DbResult<void> export_backup(Db& db, const std::filesystem::path& path, const DatabaseKey& key);

// Thins the folder by age relative to `now` (the new backup's time): all
// under 48 hours and the newest, the newest of each UTC day under 60 days,
// the newest of each month under 2557 days; everything else is removed
// (file and ".icloud" placeholder).
BackupResult<void> prune_backups(const std::filesystem::path& folder, int64_t now);

// Which listed times prune_backups keeps (newest first in, same order
// out); exposed for its table test.
std::vector<bool> backup_times_to_keep(const std::vector<int64_t>& times_newest_first, int64_t now);

// The fault seam for a database step: the injected failure as the engine's
// kind of error, or nullopt.
std::optional<DbError> db_step_fault(std::string_view step);
// The same for a secret-store step: a Keychain failure with the system's
// description.
std::optional<VaultError> vault_step_fault(std::string_view step);

// Rewrites "backup-state.json" durably; failures are ignored. Call with the
// last_backup lock held.
void write_backup_state(AppState& app, std::optional<int64_t> last_change_id);

}  // namespace orrimel
