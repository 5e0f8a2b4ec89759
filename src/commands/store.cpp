// The store's commands: overview, set_auto_lock_minutes, and loading and
// removing the sample data.
#include <mutex>

#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "commands/table.h"
#include "db/db.h"
#include "db/overview.h"
#include "db/settings.h"
#include "records/sample.h"

namespace orrimel {

namespace {

// The arguments go unnamed because none are read; the parameter stays so that the function fits
// the handler signature add() expects.
Reply overview_command(AppState& app, const Args&) {
  return with_db(app, [](Db& db) -> Reply {
    auto overview = database_overview(db);
    if (!overview) return fail(db_error_string(std::move(overview.error())));
    return write_database_overview(*overview);
  });
}

// The setting is stored first and the running copy changed after it, so a failed write leaves the
// application on its old value.
Reply set_auto_lock_minutes_command(AppState& app, const Args& args) {
  auto minutes = args.unsigned_integer("minutes");
  if (auto bad = first_failure(minutes)) return fail(*bad);
  return with_db(app, [&](Db& db) -> Reply {
    // Both ends are allowed: 1 and 60 pass, 0 and 61 are refused. The test sits inside with_db, so
    // while the database is locked even 0 is answered with "locked".
    if (*minutes < 1 || *minutes > 60) return fail(translate("db.autoLockRange"));
    // put_setting makes its own write batch, so this call must not be wrapped in another one. The
    // number is stored as decimal text, 15 as "15".
    auto put = put_setting(db, ChangeSource::Typed, "auto_lock_minutes", std::to_string(*minutes));
    if (!put) return fail(db_error_string(std::move(put.error())));
    // Inside the db lock, as the lock order allows.
    std::lock_guard activity(app.activity_mutex);
    // Both fields change under one hold of activity_mutex, so no other holder sees the new limit
    // with the old time.
    app.activity.auto_lock_minutes = *minutes;
    // Restarts the idle count. Without it, going from 30 minutes to 5 after ten idle minutes could
    // count as overdue at once.
    app.activity.last_activity = app.now();
    return Json(nullptr);
  });
}

void add_sample_commands(CommandTable& table) {
  add(table, "load_sample_data", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) -> Reply {
      auto counts = load_sample_data(db);
      if (!counts) return fail(db_error_string(std::move(counts.error())));
      return sample_counts_json(*counts);
    });
  });
  add(table, "remove_sample_data", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) -> Reply {
      auto counts = remove_sample_data(db);
      if (!counts) return fail(db_error_string(std::move(counts.error())));
      return sample_counts_json(*counts);
    });
  });
  add(table, "sample_status", [](AppState& app, const Args&) {
    // Answers the bare count, so 0 means there are no sample clients.
    return with_db(app, [](Db& db) { return respond_with_integer(count_sample_clients(db)); });
  });
}

}  // namespace

void add_store_commands(CommandTable& table) {
  add(table, "overview", overview_command);
  add(table, "set_auto_lock_minutes", set_auto_lock_minutes_command);
  add_sample_commands(table);
}

}  // namespace orrimel
