// Stand-in until the vault's recovery-key module defines
// is_recovery_key_confirmed; a strong definition there replaces this weak one.
#include "db/settings.h"
#include "vault/recovery_key.h"

namespace orrimel {

__attribute__((weak)) bool is_recovery_key_confirmed(Db& db) {
  auto at = get_setting(db, "recovery_key_confirmed_at");
  if (!at || !*at) return false;
  auto fingerprint = get_setting(db, "recovery_key_confirmed_for");
  if (!fingerprint || !*fingerprint) return true;
  return **fingerprint == recovery_key_fingerprint(db.key());
}

}  // namespace orrimel
