// The commands that show and confirm the recovery key.
#pragma once
#include <string>

#include "app/result.h"

namespace orrimel {

struct AppState;

// The recovery key text of the open database's key. Without a confirmation
// it is shown at once; once confirmed, only after the device-owner prompt.
// The db lock is held for the two looks at the slot, never during the
// prompt; a lock meanwhile answers "locked".
Reply recovery_key_command(AppState& app);

// Checks the typed last group against the key's and records the
// confirmation (the moment, then the key's fingerprint), each its own batch.
// Holds the db lock for its whole run.
Reply confirm_recovery_key_command(AppState& app, const std::string& last_group);

}  // namespace orrimel
