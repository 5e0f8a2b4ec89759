// Restore: the database replaced by a backup from the backups folder or by a
// file the page sends, also on a new machine with the recovery key. The
// replaced files are kept beside the database ("orrimel.db.before-restore-"
// + seconds, with their "-wal" and "-shm"), and every permanent erasure of
// the replaced database and of the newest backup is applied again.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/erasure.h"
#include "db/error.h"
#include "db/key.h"

namespace orrimel {

struct AppState;
struct RawBody;

inline constexpr std::string_view RESTORING_FILE = "db.restoring";
inline constexpr std::string_view INCOMING_FILE = "incoming.ombackup";
inline constexpr std::string_view CHOSEN_FILE_NAME = "a chosen file";

// The command restore after its arguments are read: the backup `name` in
// the backups folder (a backup file name, never a path), with the typed
// recovery key when given.
Reply restore_named_backup(AppState& app, const std::string& name,
                           const std::optional<std::string>& recovery_key);

// The command restore_file after its body is read: the bytes of the body
// (the raw body, or null when the call carried JSON) with the headers
// x-file-name and x-recovery-key, written beside the database and restored.
Reply restore_sent_file(AppState& app, const RawBody* body);

// Restores the file at `path` (prompt first; takes the locks itself:
// database_files from after the prompt until the restored database is in
// the slot) and answers the overview of the restored database, or one error
// text. The file installed is the working copy that passed the check.
Reply restore_from_backup(AppState& app, const std::filesystem::path& path, const std::string& source_name,
                          const std::optional<DatabaseKey>& recovery_key);

// The erasures recorded in a database file, opened read-only with `key`.
DbResult<std::vector<Erasure>> read_file_erasures(const std::filesystem::path& path, const DatabaseKey& key);

// Settles a restore that was interrupted between moving the old database
// aside and moving the restored copy in: no database file, but the working
// copy "db.restoring" is there. Of the newest kept "before-restore" file and
// the working copy, the first that opens with the key in the secret store
// goes back to the database path (with its companions); nothing new is
// created. Without such a sign it only removes a stale working copy beside
// an existing database, and reads no secret. The caller holds
// database_files_mutex, so no restore of this process moves files meanwhile.
//
// Unlock calls it after its prompt, before it looks at the database file;
// an error (the key could not be read, or no file opened with it) is
// unlock's answer, and unlock then creates no key and no database.
std::expected<void, std::string> settle_interrupted_restore(AppState& app);

// The source name from the "x-file-name" header value (percent-decoded,
// control characters dropped, at most 200 characters).
std::string source_name_from_header(const std::optional<std::string>& header);

}  // namespace orrimel
