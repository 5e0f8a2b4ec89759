// The vault's commands in the command table.
#include "app/router.h"
#include "vault/recovery_commands.h"
#include "vault/unlock.h"

namespace orrimel {

namespace {

Reply unlock_handler(AppState& app, const Args&) { return unlock(app); }

// When args.string fails, its error becomes the reply and no unlock is tried. The name
// "recoveryKey" has to match the one the caller sends.
Reply unlock_with_recovery_key_handler(AppState& app, const Args& args) {
  auto text = args.string("recoveryKey");
  if (!text) return fail(text.error());
  return unlock_with_recovery_key(app, *text);
}

Reply recovery_key_handler(AppState& app, const Args&) { return recovery_key_command(app); }

// Reads `lastGroup` in the same way and passes it on unchanged; judging it is left to
// confirm_recovery_key_command.
Reply confirm_recovery_key_handler(AppState& app, const Args& args) {
  auto group = args.string("lastGroup");
  if (!group) return fail(group.error());
  return confirm_recovery_key_command(app, *group);
}

}  // namespace

// Entries are assigned by name, so filling the same table twice leaves the same four commands.
void add_vault_commands(CommandTable& table) {
  table["unlock"] = CommandSpec{unlock_handler, true};
  table["unlock_with_recovery_key"] = CommandSpec{unlock_with_recovery_key_handler, true};
  table["recovery_key"] = CommandSpec{recovery_key_handler, true};
  table["confirm_recovery_key"] = CommandSpec{confirm_recovery_key_handler, false};
}

}  // namespace orrimel
