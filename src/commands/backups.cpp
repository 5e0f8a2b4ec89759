// The commands backups, backup_now, reveal_in_finder and status, and the
// registration of the backup, key-change and restore commands.
#include <sys/stat.h>

#include <charconv>
#include <mutex>

#include "app/backup_commands.h"
#include "app/backup_step.h"
#include "app/backups.h"
#include "app/messages.h"
#include "app/router.h"
#include "app/state.h"
#include "db/db.h"
#include "db/settings.h"
#include "platform/desktop.h"
#include "vault/recovery_key.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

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
  return fail(translate("locked"));
}

Reply reveal_in_finder_command(AppState& app, const Args& args) {
  auto what = args.string("what");
  if (!what) return fail(what.error());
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
  if (!status_readable(path)) return fail(translate("app.notFound"));
  if (app.services.desktop == nullptr) return fail(translate("app.notFound"));
  if (auto problem = app.services.desktop->reveal_file(path.string())) return fail(*problem);
  return Json(nullptr);
}

}  // namespace

std::optional<int64_t> parse_signed_setting(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return std::nullopt;
  std::string_view text = *stored;
  // One optional sign, then digits only; from_chars takes no "+" itself.
  size_t digits_from = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (digits_from == text.size()) return std::nullopt;
  for (size_t i = digits_from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  if (text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Json app_status(AppState& app) {
  bool unlocked = false;
  bool confirmed = false;
  std::optional<int64_t> key_changed_at;
  std::optional<int64_t> current_id;
  {
    std::lock_guard lock(app.db.mutex);
    if (app.db.db) {
      Db& db = *app.db.db;
      unlocked = true;
      confirmed = is_recovery_key_confirmed(db);
      if (auto stored = get_setting(db, "key_changed_at")) key_changed_at = parse_signed_setting(*stored);
      if (auto id = latest_change_id(db)) current_id = *id;
    }
  }

  auto folder = icloud_backup_folder();
  std::vector<BackupInfo> list;
  if (folder) {
    if (auto listed = list_backups(*folder)) list = std::move(*listed);
  }

  Json out = Json::object();
  std::lock_guard lock(app.last_backup_mutex);
  std::optional<std::string> error = app.last_backup.last_error;
  if (!error && !folder) error = backup_error_text(folder.error());
  uint64_t minutes;
  {
    std::lock_guard activity_lock(app.activity_mutex);
    minutes = app.activity.auto_lock_minutes;
  }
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
  backup["latest"] = list.empty() ? Json(nullptr) : backup_info_json(list.front());
  backup["count"] = list.size();
  backup["error"] = error ? Json(*error) : Json(nullptr);
  backup["pending"] = pending;
  out["backup"] = std::move(backup);
  return out;
}

void add_backup_commands(CommandTable& table) {
  table["backups"] = {backups_command, false};
  table["backup_now"] = {backup_now_command, true};
  table["reveal_in_finder"] = {reveal_in_finder_command, false};
  table["status"] = {[](AppState& app, const Args&) -> Reply { return app_status(app); }, false};
  table["change_key"] = {change_key_command, true};
  table["restore"] = {restore_command, true};
  table["restore_file"] = {restore_file_command, true};
}

}  // namespace orrimel
