// The client-record export's commands: client_export and export_document
// read under the database lock; save_export runs as an asynchronous task
// that takes the lock only for its checks and its log.
#include <mutex>

#include "app/messages.h"
#include "app/router.h"
#include "app/state.h"
#include "db/db.h"
#include "export/client_export.h"

namespace orrimel {

void add_export_commands(CommandTable& table) {
  table["client_export"] = CommandSpec{[](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (!id) return fail(id.error());
    DbResult<ClientExport> record = [&]() -> DbResult<ClientExport> {
      std::lock_guard lock(app.db.mutex);
      if (!app.db.db) return db_fail(DbError::message(translate("locked")));
      return load_client_export(*app.db.db, *id);
    }();
    // The answer is written after the lock is released.
    if (!record) return fail(db_error_string(std::move(record.error())));
    return client_export_json(*record);
  }};
  table["export_document"] = CommandSpec{[](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("exportId");
    if (!id) return fail(id.error());
    return with_db(app, [&](Db& db) -> Reply {
      auto html = load_export_document(db, *id);
      if (!html) return fail(db_error_string(std::move(html.error())));
      return *html ? Json(**html) : Json(nullptr);
    });
  }};
}

}  // namespace orrimel
