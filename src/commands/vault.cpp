#include "vault/recovery_commands.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "app/messages.h"
#include "app/router.h"
#include "app/state.h"
#include "db/db.h"
#include "db/settings.h"
#include "vault/recovery_key.h"
#include "vault/touch_id.h"

namespace orrimel {

namespace {

constexpr const char* CONFIRMED_AT = "recovery_key_confirmed_at";
constexpr const char* CONFIRMED_FOR = "recovery_key_confirmed_for";

// The moment of a confirmation in the form of a backup file name: "Orrimel "
// + the UTC time as YYYY-MM-DDTHH-MM-SS + "Z.ombackup", for the current
// second (a clock before 1970 reads as second 0).
std::string confirmation_moment() {
  using namespace std::chrono;
  int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  std::time_t second = static_cast<std::time_t>(now < 0 ? 0 : now);
  std::tm utc{};
  gmtime_r(&second, &utc);
  return fmt::format("Orrimel {:04}-{:02}-{:02}T{:02}-{:02}-{:02}Z.ombackup", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace

bool is_recovery_key_confirmed(Db& db) {
  auto at = get_setting(db, CONFIRMED_AT);
  if (!at || !at->has_value()) return false;
  auto fingerprint = get_setting(db, CONFIRMED_FOR);
  if (!fingerprint || !fingerprint->has_value()) return true;
  return **fingerprint == recovery_key_fingerprint(db.key());
}

Reply recovery_key_command(AppState& app) {
  bool confirmed = false;
  {
    std::lock_guard lock(app.db.mutex);
    if (!app.db.db) return fail(translate("locked"));
    confirmed = is_recovery_key_confirmed(*app.db.db);
  }
  if (confirmed) {
    if (app.services.prompt == nullptr)
      return fail(vault_error_string(VaultError::unavailable("No device-owner check is set up.")));
    auto asked = ask_touch_id(*app.services.prompt, translate("touchId.showRecoveryKey"));
    if (!asked) return fail(vault_error_string(asked.error()));
  }
  return with_db(app, [](Db& db) -> Reply { return Json(format_recovery_key(db.key())); });
}

Reply confirm_recovery_key_command(AppState& app, const std::string& last_group) {
  return with_db(app, [&](Db& db) -> Reply {
    std::string typed = normalise_recovery_text(last_group);
    std::string text = format_recovery_key(db.key());
    std::string expected = text.substr(text.rfind('-') + 1);
    wipe_bytes(text.data(), text.size());
    if (typed != expected) return fail(translate("app.recoveryMismatch"));
    auto at = put_setting(db, ChangeSource::System, CONFIRMED_AT, confirmation_moment());
    if (!at) return fail(db_error_string(std::move(at.error())));
    auto for_key = put_setting(db, ChangeSource::System, CONFIRMED_FOR, recovery_key_fingerprint(db.key()));
    if (!for_key) return fail(db_error_string(std::move(for_key.error())));
    return Json(nullptr);
  });
}

}  // namespace orrimel
