// The store's commands (overview, set_auto_lock_minutes) and the loader of
// the auto-lock setting, which touch AppState.
#include <mutex>

#include "app/messages.h"
#include "app/router.h"
#include "app/state.h"
#include "db/db.h"
#include "db/overview.h"
#include "db/settings.h"

namespace orrimel {

// Loads the stored auto-lock time and counts this moment as activity. A failed read leaves the
// minutes in memory as they were, while a missing key gives 10. Both locks are held until the
// return, activity_mutex taken first, so code that needs both must keep that order. The executor
// writer's remembered fingerprints are cleared under its own lock.
void apply_auto_lock_setting(AppState& app, Db& db) {
  std::lock_guard activity(app.activity_mutex);
  app.activity.last_activity = app.now();
  auto stored = get_setting(db, "auto_lock_minutes");
  if (stored) app.activity.auto_lock_minutes = auto_lock_minutes_or_default(*stored);
  std::lock_guard writer(app.executor_writer_mutex);
  app.executor_writer.written_fingerprints.clear();
  app.executor_writer.pending_fingerprint.reset();
  app.executor_writer.seen = false;
}

namespace {

Reply overview_command(AppState& app, const Args&) {
  return with_db(app, [](Db& db) -> Reply {
    auto overview = database_overview(db);
    if (!overview) return fail(db_error_string(std::move(overview.error())));
    return write_database_overview(*overview);
  });
}

Reply set_auto_lock_minutes_command(AppState& app, const Args& args) {
  auto minutes = args.unsigned_integer("minutes");
  if (!minutes) return fail(minutes.error());
  return with_db(app, [&](Db& db) -> Reply {
    // The same range that auto_lock_minutes_or_default accepts; a value such as 61, if stored,
    // would be read back as 10.
    if (*minutes < 1 || *minutes > 60) return fail(translate("db.autoLockRange"));
    // Stored first: when the write fails, the time in memory stays unchanged and still agrees with
    // the database.
    auto put = put_setting(db, ChangeSource::Typed, "auto_lock_minutes", std::to_string(*minutes));
    if (!put) return fail(db_error_string(std::move(put.error())));
    // Inside the db lock, as the lock order allows.
    std::lock_guard activity(app.activity_mutex);
    app.activity.auto_lock_minutes = *minutes;
    app.activity.last_activity = app.now();
    return Json(nullptr);
  });
}

}  // namespace

void add_store_commands(CommandTable& table) {
  table["overview"] = CommandSpec{overview_command, false};
  table["set_auto_lock_minutes"] = CommandSpec{set_auto_lock_minutes_command, false};
}

}  // namespace orrimel
