// The vault's commands: unlock, unlock_with_recovery_key, and the commands
// that show and confirm the recovery key.
#include <mutex>

#include "app/backups.h"
#include "app/owner_check.h"
#include "app/router.h"
#include "app/state.h"
#include "app/unlock.h"
#include "base/messages.h"
#include "base/wipe.h"
#include "commands/table.h"
#include "db/db.h"
#include "db/settings.h"
#include "vault/recovery_key.h"

namespace orrimel {

namespace {

Reply unlock_with_recovery_key_command(AppState& app, const Args& args) {
  auto text = args.string("recoveryKey");
  if (auto bad = first_failure(text)) return fail(*bad);
  return unlock_with_recovery_key(app, *text);
}

// The recovery key text of the open database's key. Without a confirmation
// it is shown at once; once confirmed, only after the device-owner prompt.
// The db lock is held for the two looks at the slot, never during the
// prompt; a lock meanwhile answers "locked".
Reply recovery_key_command(AppState& app, const Args&) {
  bool confirmed = false;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    confirmed = is_recovery_key_confirmed(held->db());
  }
  if (confirmed) {
    if (auto asked = ask_device_owner(app, "touchId.showRecoveryKey"); !asked) return fail(asked.error());
  }
  return with_db(app, [](Db& db) -> Reply { return Json(format_recovery_key(db.key())); });
}

// Checks the typed last group against the key's and records the
// confirmation (the moment from the application's clock, in the form of a
// backup file name; then the key's fingerprint), each its own batch. Holds
// the db lock for its whole run.
Reply confirm_recovery_key_command(AppState& app, const Args& args) {
  auto last_group = args.string("lastGroup");
  if (auto bad = first_failure(last_group)) return fail(*bad);
  return with_db(app, [&](Db& db) -> Reply {
    std::string typed = normalise_recovery_text(*last_group);
    std::string text = format_recovery_key(db.key());
    std::string expected = text.substr(text.rfind('-') + 1);
    wipe_bytes(text.data(), text.size());
    if (typed != expected) return fail(translate("app.recoveryMismatch"));
    auto at = put_setting(db, ChangeSource::System, RECOVERY_KEY_CONFIRMED_AT,
                          format_backup_file_name(now_unix_seconds(app)));
    if (!at) return fail(db_error_string(std::move(at.error())));
    auto for_key =
        put_setting(db, ChangeSource::System, RECOVERY_KEY_CONFIRMED_FOR, recovery_key_fingerprint(db.key()));
    if (!for_key) return fail(db_error_string(std::move(for_key.error())));
    return Json(nullptr);
  });
}

}  // namespace

void add_vault_commands(CommandTable& table) {
  add(table, "unlock", [](AppState& app, const Args&) { return unlock(app); }, Run::Worker);
  add(table, "unlock_with_recovery_key", unlock_with_recovery_key_command, Run::Worker);
  add(table, "recovery_key", recovery_key_command, Run::Worker);
  add(table, "confirm_recovery_key", confirm_recovery_key_command);
}

}  // namespace orrimel
