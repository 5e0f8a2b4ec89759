// The commands backups, backup_now, reveal_in_finder, status, change_key,
// restore and restore_file.
#include <sys/stat.h>

#include <mutex>

#include "app/backup_step.h"
#include "app/backups.h"
#include "app/key_change.h"
#include "app/owner_check.h"
#include "app/restore.h"
#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "base/text.h"
#include "commands/table.h"
#include "db/db.h"
#include "db/settings.h"
#include "platform/desktop.h"
#include "vault/recovery_key.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

// False covers a missing file as well as a path whose folders may not be searched. It does not
// show that the file itself can be opened.
bool status_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Reply backups_command(AppState&, const Args&) {
  auto folder = icloud_backup_folder();
  if (!folder) return fail(backup_error_text(folder.error()));
  auto list = list_backups(*folder);
  if (!list) return fail(backup_error_text(list.error()));
  Json out = Json::array();
  for (const auto& b : *list) out.push_back(backup_info_json(b));
  return out;
}

Reply backup_now_command(AppState& app, const Args&) {
  // Forced mode still depends on the application being unlocked; the Skipped case below is where a
  // locked one ends up.
  BackupOutcome outcome = backup_if_unlocked(app, BackupMode::Forced);
  switch (outcome.kind) {
    case BackupOutcome::Kind::Made:
      return backup_info_json(outcome.made);
    case BackupOutcome::Kind::Failed:
      return fail(outcome.error);
    case BackupOutcome::Kind::Skipped:
      // A step that could not read the newest change id says so; a locked
      // application has no error of its own.
      return fail(outcome.error.empty() ? translate("locked") : outcome.error);
  }
  // Reached if kind holds none of the three values. The switch has no default, which lets the
  // compiler warn when a new kind is added without a case.
  return fail(translate("locked"));
}

Reply reveal_in_finder_command(AppState& app, const Args& args) {
  auto what = args.string("what");
  // Must come before what is read, since a missing or wrongly typed argument holds no value to
  // take.
  if (auto bad = first_failure(what)) return fail(*bad);
  fs::path path;
  if (*what == "backups") {
    auto folder = icloud_backup_folder();
    if (!folder) return fail(backup_error_text(folder.error()));
    path = *folder;
  } else if (*what == "database") {
    path = app.database_path;
  } else {
    return fail(translate("app.unknownPlace"));
  }
  // Checked here so that a place that does not exist yet gets a clear message and is not passed to
  // the desktop.
  if (!status_readable(path)) return fail(translate("app.notFound"));
  if (app.services.desktop == nullptr) return fail(translate("app.notFound"));
  if (auto problem = app.services.desktop->reveal_file(path.string())) return fail(*problem);
  return Json(nullptr);
}

// The status answer. Takes db, then (after listing the backups folder with
// no lock held) last_backup and, inside it, activity. Never fails.
Reply status_command(AppState& app, const Args&) {
  bool unlocked = false;
  bool confirmed = false;
  std::optional<int64_t> key_changed_at;
  std::optional<int64_t> current_id;
  {
    // Everything needed from the database is copied out inside this block, and the Db is not
    // touched once the lock is released. While the application is locked the values keep their
    // defaults: false, false and two empty ones.
    std::lock_guard lock(app.db.mutex);
    if (app.db.db) {
      Db& db = *app.db.db;
      unlocked = true;
      confirmed = is_recovery_key_confirmed(db);
      // A failed read, a missing setting and a text that is no number end the same way, as null in
      // the answer. The status is still given.
      if (auto stored = get_setting(db, "key_changed_at"); stored && *stored) key_changed_at = parse_decimal_i64(**stored);
      if (auto id = latest_change_id(db)) current_id = *id;
    }
  }

  auto folder = icloud_backup_folder();
  std::vector<BackupInfo> list;
  if (folder) {
    // A folder that cannot be listed leaves the list empty, giving a count of 0 and no latest
    // backup.
    if (auto listed = list_backups(*folder)) list = std::move(*listed);
  }

  Json out = Json::object();
  std::lock_guard lock(app.last_backup_mutex);
  // The error of the last backup run takes precedence; a folder problem is reported when there is
  // no such error.
  std::optional<std::string> error = app.last_backup.last_error;
  if (!error && !folder) error = backup_error_text(folder.error());
  uint64_t minutes;
  {
    // Taken while last_backup_mutex is held. Code that needs both must take them in this order, or
    // two threads could each wait for the other.
    std::lock_guard activity_lock(app.activity_mutex);
    minutes = app.activity.auto_lock_minutes;
  }
  // With the last backup at change 41 and the newest change at 42 a backup is pending, as it is
  // when no backup has recorded a change id. Locked, or with the newest id unreadable, the answer
  // is false.
  bool pending = unlocked && current_id &&
                 (!app.last_backup.last_change_id || *app.last_backup.last_change_id != *current_id);

  out["unlocked"] = unlocked;
  out["database_exists"] = status_readable(app.database_path);
  out["database_path"] = app.database_path.string();
  out["dev_build"] = false;
  out["recovery_key_confirmed"] = confirmed;
  out["key_changed_at"] = key_changed_at ? Json(*key_changed_at) : Json(nullptr);
  out["auto_lock_minutes"] = minutes;
  Json backup = Json::object();
  backup["folder"] = folder ? Json(folder->string()) : Json(nullptr);
  // The first entry is reported as the latest, so this relies on list_backups putting the newest
  // first.
  backup["latest"] = list.empty() ? Json(nullptr) : backup_info_json(list.front());
  backup["count"] = list.size();
  backup["error"] = error ? Json(*error) : Json(nullptr);
  backup["pending"] = pending;
  out["backup"] = std::move(backup);
  return out;
}

// The key change after the device-owner prompt.
Reply change_key_command(AppState& app, const Args&) {
  // Anything but a successful prompt returns here, before change_key has run, so the key stays as
  // it was.
  if (auto asked = ask_device_owner(app, "touchId.changeKey"); !asked) return fail(asked.error());
  return change_key(app);
}

Reply restore_command(AppState& app, const Args& args) {
  auto name = args.string("name");
  auto given_key = args.optional_string("recoveryKey");
  if (auto bad = first_failure(name, given_key)) return fail(*bad);
  // The recovery key may be absent. Taking the value out of given_key yields another optional,
  // which is passed on so that the restore can tell "none given" from a text.
  return restore_named_backup(app, *name, *given_key);
}

// Passes on what args.raw() gives, with no named arguments checked here.
Reply restore_file_command(AppState& app, const Args& args) { return restore_sent_file(app, args.raw()); }

}  // namespace

// The handlers are local to this file and are reached through this table, so a command missing
// here cannot be called. Making a backup, changing the key and both restores are marked
// Run::Worker; the other three take add's default.
void add_backup_commands(CommandTable& table) {
  add(table, "backups", backups_command);
  add(table, "backup_now", backup_now_command, Run::Worker);
  add(table, "reveal_in_finder", reveal_in_finder_command);
  add(table, "status", status_command);
  add(table, "change_key", change_key_command, Run::Worker);
  add(table, "restore", restore_command, Run::Worker);
  add(table, "restore_file", restore_file_command, Run::Worker);
}

}  // namespace orrimel
