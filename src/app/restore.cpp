#include "app/restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/backup_step.h"
#include "app/backups.h"
#include "app/owner_check.h"
#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "base/text.h"
#include "db/db.h"
#include "db/drafts.h"
#include "db/overview.h"
#include "db/settings.h"
#include "platform/files.h"
#include "vault/keychain.h"
#include "vault/recovery_key.h"
#include "vault/touch_id.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t MAX_BACKUP_BYTES = 2147483648ULL;
constexpr size_t MAX_SOURCE_NAME_CHARS = 200;
constexpr const char* DATABASE_ENDINGS[] = {"", "-wal", "-shm"};
constexpr std::string_view BEFORE_RESTORE = ".before-restore-";

bool status_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path p = path;
  p += std::string(suffix);
  return p;
}

// UTF-8 decoding with every invalid sequence read as U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view s) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len != 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= min_for_len[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      // Skip the continuation bytes of this broken sequence.
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encode_utf8(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

// Printable ASCII or a tab, as a header value must be to be read at all.
bool printable_header(std::string_view value) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> header(const RawBody& body, const char* name) {
  auto found = body.headers.find(name);
  if (found == body.headers.end()) return std::nullopt;
  return found->second;
}

// The recovery key as given: none when absent or empty after trimming; a
// malformed one fails with its text.
Result<std::optional<DatabaseKey>> read_recovery_key(const std::optional<std::string>& given) {
  if (!given) return std::optional<DatabaseKey>();
  std::string trimmed = trim_white_space(*given);
  if (trimmed.empty()) return std::optional<DatabaseKey>();
  auto parsed = parse_recovery_key(trimmed);
  if (!parsed) return fail(vault_error_string(parsed.error()));
  return std::optional<DatabaseKey>(*parsed);
}

std::expected<DatabaseKey, VaultError> stored_database_key(AppState& app) {
  if (auto injected = vault_step_fault("restore.read_key")) return std::unexpected(*injected);
  return get_or_create_database_key(*app.services.secrets, false);
}

// The erasures of the newest backup, unless it is the file being restored.
std::vector<Erasure> newest_backup_erasures_of_folder(const fs::path& restoring_from, const DatabaseKey& key,
                                                      const std::optional<DatabaseKey>& replaced_key) {
  auto folder = icloud_backup_folder();
  if (!folder) return {};
  auto list = list_backups(*folder);
  if (!list) return {};
  auto newest = newest_backup(*list);
  if (!newest) return {};
  fs::path newest_path = *folder / newest->name;
  if (newest_path == restoring_from) return {};
  auto first = read_file_erasures(newest_path, key);
  if (!first && replaced_key && !(*replaced_key == key)) first = read_file_erasures(newest_path, *replaced_key);
  if (!first) return {};
  return std::move(*first);
}

// The kept "before-restore" database files (no companions), newest first.
std::vector<fs::path> kept_before_restore_files(const AppState& app) {
  std::string prefix = app.database_path.filename().string() + std::string(BEFORE_RESTORE);
  std::vector<std::pair<int64_t, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(app.data_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::string_view digits = std::string_view(name).substr(prefix.size());
    if (digits.empty() || digits.size() > 18) continue;
    bool all_digits = true;
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (!all_digits) continue;
    found.emplace_back(std::stoll(std::string(digits)), it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

// The name the replaced database takes: "orrimel.db.before-restore-" and
// the seconds of now, or the next second for which neither the file nor a
// companion exists, so that a kept file is never replaced and the newest has
// the largest stamp.
std::string free_kept_name(const AppState& app) {
  const std::string prefix = app.database_path.filename().string() + std::string(BEFORE_RESTORE);
  for (int64_t s = now_unix_seconds(app);; ++s) {
    std::string name = prefix + std::to_string(s);
    bool taken = false;
    for (const char* ending : DATABASE_ENDINGS) {
      std::error_code ec;
      taken = taken || fs::exists(fs::symlink_status(app.data_folder / (name + ending), ec));
    }
    if (!taken) return name;
  }
}

// Opens the working copy, migrates it, applies the erasures again, commits
// its drafts and notes where it came from; closes it again (the close folds
// the log into the file and removes it).
DbResult<void> prepare_working_copy(const fs::path& restoring, const DatabaseKey& key,
                                    const std::vector<Erasure>& erasures, const std::string& source_name) {
  if (auto injected = db_step_fault("restore.open")) return db_fail(*injected);
  // Never created: a working copy that is gone fails here.
  auto opened = open_and_migrate(restoring, key, OpenMode::Existing);
  if (!opened) return db_fail(opened.error());
  if (auto injected = db_step_fault("restore.reapply")) return db_fail(*injected);
  if (auto reapplied = reapply_erasures(*opened, erasures); !reapplied) return db_fail(reapplied.error());
  (void)commit_all_drafts(*opened);
  if (auto injected = db_step_fault("restore.put_setting")) return db_fail(*injected);
  if (auto noted = put_setting(*opened, ChangeSource::Restore, "last_restored_from", source_name); !noted) {
    return db_fail(noted.error());
  }
  return {};
}

}  // namespace

std::string source_name_from_header(const std::optional<std::string>& value) {
  if (!value || !printable_header(*value)) return std::string(CHOSEN_FILE_NAME);
  std::string bytes;
  const std::string& v = *value;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size() && hex_value(v[i + 1]) >= 0 && hex_value(v[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(v[i + 1]) * 16 + hex_value(v[i + 2])));
      i += 2;
    } else {
      bytes.push_back(v[i]);
    }
  }
  std::vector<char32_t> kept;
  for (char32_t cp : decode_utf8_lossy(bytes)) {
    if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) continue;
    if (kept.size() == MAX_SOURCE_NAME_CHARS) break;
    kept.push_back(cp);
  }
  return encode_utf8(kept);
}

DbResult<std::vector<Erasure>> read_file_erasures(const fs::path& path, const DatabaseKey& key) {
  auto connection = open_keyed_connection(path, OpenMode::ReadOnly, key);
  if (!connection) return db_fail(connection.error());
  Db db(std::move(*connection), key);
  return list_erasures(db);
}

std::expected<void, std::string> settle_interrupted_restore(AppState& app) {
  const fs::path restoring = app.data_folder / RESTORING_FILE;
  if (!status_readable(restoring)) return {};
  if (status_readable(app.database_path)) {
    // A working copy left beside an intact database: the restore stopped
    // before it moved anything.
    delete_database_files(restoring);
    return {};
  }
  auto key = stored_database_key(app);
  if (!key) {
    return std::unexpected(key.error().kind == VaultError::Kind::KeyMissing ? translate("app.enterRecoveryKey")
                                                                            : vault_error_string(key.error()));
  }
  std::vector<fs::path> kept = kept_before_restore_files(app);
  if (!kept.empty() && open_keyed_connection(kept.front(), OpenMode::ReadOnly, *key)) {
    // The replaced database goes back, with the companions that moved. A
    // move in place whose folder sync failed goes on with the others (the
    // database must not come back without its log) and fails at the end.
    std::optional<std::error_code> unsynced;
    for (const char* ending : DATABASE_ENDINGS) {
      fs::path from = with_suffix(kept.front(), ending);
      fs::path to = with_suffix(app.database_path, ending);
      if (!status_readable(from) || status_readable(to)) continue;
      if (auto moved = rename_durably("settle.put_back", from, to); !moved) {
        if (!moved.error().took_effect) return std::unexpected(io_error_text(moved.error().error));
        if (!unsynced) unsynced = moved.error().error;
      }
    }
    delete_database_files(restoring);
    if (unsynced) return std::unexpected(io_error_text(*unsynced));
    return {};
  }
  if (open_keyed_connection(restoring, OpenMode::ReadOnly, *key)) {
    // Moved in but its folder not synced: the file is in place; the failure
    // is still told, and the next unlock opens it.
    if (auto moved = rename_durably("settle.move_in", restoring, app.database_path); !moved) {
      return std::unexpected(io_error_text(moved.error().error));
    }
    return {};
  }
  return std::unexpected(translate("db.wrongKey"));
}

namespace {

Result<void> ask_to_restore(AppState& app) { return ask_device_owner(app, "touchId.restore"); }

// The restore after its prompt; the caller holds database_files_mutex, so no
// other restore, unlock or key change touches the files meanwhile.
Reply restore_holding_files(AppState& app, const fs::path& path, const std::string& source_name,
                            const std::optional<DatabaseKey>& recovery_key) {
  std::optional<DatabaseKey> old_key;
  {
    std::lock_guard lock(app.db.mutex);
    if (app.db.db) old_key = app.db.db->key();
  }

  // The key of the restore, and (while locked) the stored key of the
  // database being replaced.
  std::optional<DatabaseKey> stored_key;
  if (!old_key) {
    // With a recovery key a missing stored key is no obstacle; an unreadable
    // one is, since the replaced database's erasures need it.
    auto stored = stored_database_key(app);
    if (stored) {
      stored_key = *stored;
    } else if (stored.error().kind != VaultError::Kind::KeyMissing) {
      return fail(vault_error_string(stored.error()));
    } else if (!recovery_key) {
      return fail(translate("app.enterRecoveryKey"));
    }
  }
  const DatabaseKey key = recovery_key ? *recovery_key : old_key ? *old_key : *stored_key;

  // The working copy is made before the safety backup, whose thinning may
  // remove the very backup being restored, and it is the copy that is
  // checked: the file installed is the one that passed, whatever happens to
  // the chosen file meanwhile.
  const fs::path restoring = app.data_folder / RESTORING_FILE;
  if (auto copied = copy_file_durably("restore.copy", path, restoring); !copied) {
    std::error_code ignored;
    fs::remove(restoring, ignored);
    return fail(io_error_text(copied.error()));
  }
  auto drop_working_copy = [&] { delete_database_files(restoring); };

  auto checked = [&]() -> DbResult<FileCheck> {
    if (auto injected = db_step_fault("restore.check")) return db_fail(*injected);
    return check_database_file(restoring, key);
  }();
  if (!checked) {
    drop_working_copy();
    if (checked.error().kind == DbErrorKind::WrongKey) return fail(translate("app.backupOtherKey"));
    std::string text = db_error_string(checked.error());
    // The engine names the file it could not open: the chosen one.
    const std::string working = restoring.string();
    if (auto at = text.find(working); at != std::string::npos) text.replace(at, working.size(), path.string());
    return fail(text);
  }

  std::vector<Erasure> erasures;
  {
    std::lock_guard lock(app.db.mutex);
    if (app.db.db) {
      Db& db = *app.db.db;
      BackupOutcome safety = run_backup_step(app, db, BackupMode::Forced);
      if (safety.kind == BackupOutcome::Kind::Failed) {
        drop_working_copy();
        return fail(translate_with("app.restoreNoBackup", {{"error", safety.error}}));
      }
      auto listed = list_erasures(db);
      if (!listed) {
        drop_working_copy();
        return fail(db_error_string(listed.error()));
      }
      erasures = std::move(*listed);
    } else if (stored_key && status_readable(app.database_path)) {
      // Locked: the replaced database's erasures, read with the stored key,
      // so that records erased for good stay erased. A file that key doesn't
      // open (damaged, or not a database) lets the restore go on; any other
      // failure stops it before anything moves.
      auto listed = [&]() -> DbResult<std::vector<Erasure>> {
        if (auto injected = db_step_fault("restore.read_erasures")) return db_fail(*injected);
        return read_file_erasures(app.database_path, *stored_key);
      }();
      if (listed) {
        erasures = std::move(*listed);
      } else if (listed.error().kind != DbErrorKind::WrongKey) {
        drop_working_copy();
        return fail(db_error_string(listed.error()));
      }
    }
    app.db.db.reset();  // locked now; no "locked" event
  }

  const std::optional<DatabaseKey> replaced_key = old_key ? old_key : stored_key;
  for (auto& e : newest_backup_erasures_of_folder(path, key, replaced_key)) erasures.push_back(std::move(e));

  // The working copy is brought to its final content before it takes the
  // database's place: migrated, the erasures applied again, the drafts
  // committed and the source noted. A crash after the swap so never brings
  // back records that were erased for good.
  if (auto prepared = prepare_working_copy(restoring, key, erasures, source_name); !prepared) {
    delete_database_files(restoring);
    return fail(db_error_string(prepared.error()));
  }

  // The database file and its companions move aside together. A move whose
  // entry is in place (only its folder sync failed) counts as made: the
  // others follow and the restore then stops. A move that failed outright
  // puts those already made back, so that the database never stays apart
  // from its log; the next unlock settles the rest.
  if (status_readable(app.database_path)) {
    const std::string kept_name = free_kept_name(app);
    std::vector<std::pair<fs::path, fs::path>> made;
    std::optional<std::error_code> unsynced;
    for (const char* ending : DATABASE_ENDINGS) {
      fs::path from = with_suffix(app.database_path, ending);
      if (!status_readable(from)) continue;
      fs::path to = app.data_folder / (kept_name + ending);
      auto moved = rename_durably("restore.move_aside", from, to);
      if (!moved && !moved.error().took_effect) {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
          (void)rename_durably("restore.move_back", it->second, it->first);
        }
        return fail(io_error_text(moved.error().error));
      }
      if (!moved && !unsynced) unsynced = moved.error().error;
      made.emplace_back(from, to);
    }
    if (unsynced) return fail(io_error_text(*unsynced));
  }
  // The recovery key is stored between the two moves, so that wherever the
  // process stops the stored key opens the file the next unlock settles on:
  // the replaced database while it is the kept file to put back, the working
  // copy once the key is stored, the database file after the move.
  if (recovery_key) {
    if (auto injected = vault_step_fault("restore.store_key")) return fail(vault_error_string(*injected));
    if (auto stored = store_database_key(*app.services.secrets, key); !stored) {
      return fail(vault_error_string(stored.error()));
    }
  }
  if (auto moved = rename_durably("restore.move_in", restoring, app.database_path); !moved) {
    return fail(io_error_text(moved.error().error));
  }

  auto opened = [&]() -> DbResult<Db> {
    if (auto injected = db_step_fault("restore.reopen")) return db_fail(*injected);
    // Live, as every database in the slot: its connection makes the files a
    // backup attaches. The file in place is the checked, prepared copy.
    return open_and_migrate(app.database_path, key);
  }();
  if (!opened) return fail(db_error_string(opened.error()));
  Db& db = *opened;
  auto overview = database_overview(db);
  if (!overview) return fail(db_error_string(overview.error()));

  apply_auto_lock_setting(app, db);
  {
    std::lock_guard lock(app.db.mutex);
    app.db.db = std::make_unique<Db>(std::move(*opened));
  }
  {
    std::lock_guard lock(app.last_backup_mutex);
    app.last_backup.last_change_id.reset();
    write_backup_state(app, std::nullopt);
  }
  return write_database_overview(*overview);
}

}  // namespace

Reply restore_from_backup(AppState& app, const fs::path& path, const std::string& source_name,
                          const std::optional<DatabaseKey>& recovery_key) {
  if (auto asked = ask_to_restore(app); !asked) return fail(asked.error());
  std::lock_guard files(app.database_files_mutex);
  return restore_holding_files(app, path, source_name, recovery_key);
}

Reply restore_named_backup(AppState& app, const std::string& name_text,
                           const std::optional<std::string>& given_key) {
  const std::string* name = &name_text;
  auto folder = icloud_backup_folder();
  if (!folder) return fail(backup_error_text(folder.error()));
  if (!parse_backup_file_name(*name) || name->starts_with(".") || name->find('/') != std::string::npos) {
    return fail(backup_error_text(BackupError::not_a_backup(*name)));
  }
  auto recovery_key = read_recovery_key(given_key);
  if (!recovery_key) return fail(recovery_key.error());
  return restore_from_backup(app, *folder / *name, *name, *recovery_key);
}

Reply restore_sent_file(AppState& app, const RawBody* body) {
  if (body == nullptr) return fail(translate("app.noBackupFile"));
  if (body->bytes.empty() || body->bytes.size() > MAX_BACKUP_BYTES) return fail(translate("app.badBackupFile"));

  std::string source_name = source_name_from_header(header(*body, "x-file-name"));
  std::optional<std::string> key_header = header(*body, "x-recovery-key");
  if (key_header && !printable_header(*key_header)) key_header.reset();
  auto recovery_key = read_recovery_key(key_header);
  if (!recovery_key) return fail(recovery_key.error());

  // The prompt comes before the incoming file, which is written, restored
  // from and removed under the files lock: a second restore waits until this
  // one has ended before it writes anything.
  if (auto asked = ask_to_restore(app); !asked) return fail(asked.error());
  std::lock_guard files(app.database_files_mutex);
  const fs::path incoming = app.data_folder / INCOMING_FILE;
  if (auto written = write_file_durably("restore.incoming", incoming, body->bytes); !written) {
    std::error_code ignored;
    fs::remove(incoming, ignored);
    return fail(io_error_text(written.error()));
  }
  Reply reply = restore_holding_files(app, incoming, source_name, *recovery_key);
  std::error_code ignored;
  fs::remove(incoming, ignored);
  return reply;
}

}  // namespace orrimel
