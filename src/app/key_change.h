// The change of the database key. The live file is never rewritten in
// place: a complete copy is exported under the new key and checked, the new
// key is parked as "database-key-pending", and only then are the files
// swapped, so a crash at any step leaves a database that a stored key opens
// (the next unlock settles which).
#pragma once
#include <filesystem>

#include "base/result.h"
#include "db/key.h"

namespace orrimel {

struct AppState;

// The working files (rekeying_path, before_key_change_path: app/unlock.h):
// orrimel.db.rekeying, the re-encrypted copy until it replaces the database,
// and orrimel.db.before-key-change, a hard link to the old file made just
// before the swap.

// The whole key change after the prompt; the caller holds nothing. Holds
// database_files_mutex, then the db lock, for its whole run. Answers
// {"backup": {"Ok": BackupInfo} | {"Err": text}} or one error text.
Reply change_key(AppState& app);

// The undo of the steps after the database was closed; the caller holds the
// db lock. `database_file_is_old` says whether the file at the database path
// is the old one (opened by the old key). Only then is the pending key
// deleted: when the new file could not be moved out of the way, the pending
// item stays so that a stored key still opens the file and the next unlock
// settles the change. Removes the re-encrypted copy, then opens the
// database path with the old key and puts it in the slot; when it does not
// open the slot stays empty (locked, with no event).
void roll_back_key_change(AppState& app, const DatabaseKey& old_key, bool database_file_is_old);

}  // namespace orrimel
