// The backup step as the timers, the lock and the commands call it.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace orrimel {

struct AppState;
class Db;

enum class BackupMode { Periodic, Forced, OnLock };

// One backup in the backups folder.
struct BackupInfo {
  std::string name;
  int64_t taken_at = 0;  // Unix seconds, read from the name
  uint64_t bytes = 0;    // 0 when unknown
  bool in_cloud_only = false;
};

// The result of the backup step: a backup was made; no backup was needed or
// possible and nothing was recorded; or it failed with a text that is
// already recorded in last_backup.
struct BackupOutcome {
  enum class Kind { Made, Skipped, Failed };
  Kind kind = Kind::Skipped;
  BackupInfo made;    // Made only
  std::string error;  // Failed only

  static BackupOutcome skipped() { return {}; }
  static BackupOutcome made_backup(BackupInfo info) { return {Kind::Made, std::move(info), {}}; }
  static BackupOutcome failed(std::string text) { return {Kind::Failed, {}, std::move(text)}; }
};

// The backup step on the open database. The caller holds the db lock for
// the whole step; the step takes last_backup under it.
BackupOutcome run_backup_step(AppState& app, Db& db, BackupMode mode);

// Takes the db lock; skipped when locked, otherwise run_backup_step under the
// lock.
BackupOutcome backup_if_unlocked(AppState& app, BackupMode mode);

}  // namespace orrimel
