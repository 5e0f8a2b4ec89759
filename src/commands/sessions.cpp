// The session commands. Each handler reads its arguments first, then runs
// under the database lock (with_db answers the text of "locked" while
// locked).
#include "app/router.h"
#include "app/state.h"
#include "commands/table.h"
#include "db/db.h"
#include "records/sessions.h"

namespace orrimel {

// The argument names are part of the contract with the page and differ between commands: a session
// is "id" in most handlers but "sessionId" in set_attendee, where it stands beside a "contactId".
void add_session_commands(CommandTable& table) {
  add(table, "client_sessions", [](AppState& app, const Args& args) -> Reply {
    auto contact = args.integer("contactId");
    if (auto bad = first_failure(contact)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(list_client_sessions(db, *contact)); });
  });
  add(table, "create_session", [](AppState& app, const Args& args) -> Reply {
    auto contact = args.integer("contactId");
    if (auto bad = first_failure(contact)) return fail(*bad);
    // The page supplies only the contact, so the optional third value of insert_session is passed
    // as not given.
    return with_db(app, [&](Db& db) { return respond_with_integer(insert_session(db, *contact, std::nullopt)); });
  });
  add(table, "session", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    // Reply is spelled out as the return type because the failure and the written record both have
    // to convert to it.
    return with_db(app, [&](Db& db) -> Reply {
      auto record = load_session(db, *id);
      if (!record) return fail(db_error_string(std::move(record.error())));
      return write_session_record(*record);
    });
  });
  add(table, "update_session_field", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto field = args.string("field");
    auto value = args.optional_string("value");
    if (auto bad = first_failure(id, field, value)) return fail(*bad);
    // The field name is passed on as received, since this handler keeps no list of names. An
    // absent value also gets through the check above and reaches write_session_field as an empty
    // optional.
    return with_db(app, [&](Db& db) { return null_reply(write_session_field(db, *id, *field, *value)); });
  });
  add(table, "set_attendee", [](AppState& app, const Args& args) -> Reply {
    auto session = args.integer("sessionId");
    auto contact = args.integer("contactId");
    auto on = args.boolean("on");
    if (auto bad = first_failure(session, contact, on)) return fail(*bad);
    // The page sends the boolean along, so despite its name toggle_attendee is told a state and
    // not merely asked to flip one.
    return with_db(app, [&](Db& db) { return null_reply(toggle_attendee(db, *session, *contact, *on)); });
  });
  add(table, "bin_session", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto restore = args.boolean("restore");
    if (auto bad = first_failure(id, restore)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_session_binned(db, *id, *restore)); });
  });
}

}  // namespace orrimel
