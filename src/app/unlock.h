// Unlock: opening the database with the key from the secret store after the
// device-owner prompt, or with a typed recovery key, and placing it in the
// application state's database slot.
//
// Locking: the db lock is held only to look at the slot and to place the
// opened database in it, never while prompting, opening, migrating or
// tidying. Until it is placed, the new Db belongs to the unlocking task.
#pragma once
#include <filesystem>
#include <string>

#include "base/result.h"

namespace orrimel {

struct AppState;

// The working files of a key change, beside the database: its extension
// "db" replaced by "db.rekeying" and "db.before-key-change".
std::filesystem::path rekeying_path(const std::filesystem::path& database_path);
std::filesystem::path before_key_change_path(const std::filesystem::path& database_path);

// The command unlock: the overview of the open database at once when
// unlocked; otherwise prompt, key, open (settling an interrupted key
// change), tidy (working files, drafts, bin purge, blank clients), overview,
// auto-lock setting, slot. Answers the overview as JSON or one text.
Reply unlock(AppState& app);

// The command unlock_with_recovery_key: parse, database file present,
// prompt, open with the typed key, store it as "database-key", commit
// drafts, overview, auto-lock setting, slot.
Reply unlock_with_recovery_key(AppState& app, const std::string& recovery_key);

}  // namespace orrimel
