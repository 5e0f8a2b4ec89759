// The history commands: the change history of a client, a session and the
// practice, and putting a change back. Each handler reads its arguments
// first, then runs under the database lock.
#include "app/router.h"
#include "app/state.h"
#include "commands/table.h"
#include "db/db.h"
#include "records/history.h"
#include "records/put_back.h"

namespace orrimel {

// Registers three commands that read history and two that write. The reads take an optional
// `before` and `limit` and answer through json_reply; the writes name a single change by
// `changeId` and answer null.
void add_history_commands(CommandTable& table) {
  add(table, "client_history", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    // `before` and `limit` may be left out. The dereferences below remove only the result around
    // them, so client_history sees whether a value was sent, and no default is filled in here.
    auto before = args.optional_integer("before");
    auto limit = args.optional_integer("limit");
    if (auto bad = first_failure(id, before, limit)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(client_history(db, *id, *before, *limit)); });
  });
  add(table, "session_history", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto before = args.optional_integer("before");
    auto limit = args.optional_integer("limit");
    if (auto bad = first_failure(id, before, limit)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(session_history(db, *id, *before, *limit)); });
  });
  add(table, "activity", [](AppState& app, const Args& args) -> Reply {
    // The kinds take the place of an id, as this command is not tied to one client or session, and
    // they may not be left out.
    auto kinds = args.strings("kinds");
    auto before = args.optional_integer("before");
    auto limit = args.optional_integer("limit");
    if (auto bad = first_failure(kinds, before, limit)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(activity(db, *kinds, *before, *limit)); });
  });
  add(table, "put_back", [](AppState& app, const Args& args) -> Reply {
    // The client or session is not sent, so put_back has to find the record from the change.
    auto change = args.integer("changeId");
    if (auto bad = first_failure(change)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(put_back(db, *change)); });
  });
  add(table, "restore_note_version", [](AppState& app, const Args& args) -> Reply {
    auto change = args.integer("changeId");
    if (auto bad = first_failure(change)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(restore_note_version(db, *change)); });
  });
}

}  // namespace orrimel
