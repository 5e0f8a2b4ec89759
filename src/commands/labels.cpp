// The label commands: the labels, their uses, and the labels of clients and
// sessions. Each handler reads its arguments first, then runs under the
// database lock.
#include "app/router.h"
#include "app/state.h"
#include "commands/table.h"
#include "db/db.h"
#include "records/labels.h"

namespace orrimel {

// Registers the commands that list and edit labels and those that attach them to clients or
// sessions. Labels go to the page through write_label, both in the full list and in the answer to
// create_label, so the two have the same form. The other edits answer null, and a caller that
// needs the new state has to read it again.
void add_label_commands(CommandTable& table) {
  add(table, "labels", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) -> Reply {
      auto labels = list_labels(db);
      if (!labels) return fail(db_error_string(std::move(labels.error())));
      // Starts as an array so that a practice with no labels answers an empty list and not null.
      Json out = Json::array();
      for (const Label& label : *labels) out.push_back(write_label(label));
      return out;
    });
  });
  add(table, "label_uses", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(list_label_uses(db)); });
  });
  add(table, "create_label", [](AppState& app, const Args& args) -> Reply {
    auto name = args.string("name");
    auto kind = args.string("appliesTo");
    if (auto bad = first_failure(name, kind)) return fail(*bad);
    return with_db(app, [&](Db& db) -> Reply {
      auto label = insert_label(db, *name, *kind);
      if (!label) return fail(db_error_string(std::move(label.error())));
      // Answers the whole new label and not just its id, so the caller can show it without asking
      // for the list again.
      return write_label(*label);
    });
  });
  add(table, "rename_label", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto name = args.string("name");
    if (auto bad = first_failure(id, name)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(rename_label(db, *id, *name)); });
  });
  add(table, "recolour_label", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    // Name and colour have separate commands, so a recolouring never sends a name that could
    // overwrite a newer one.
    auto colour = args.string("colour");
    if (auto bad = first_failure(id, colour)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(recolour_label(db, *id, *colour)); });
  });
  add(table, "delete_label", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(remove_label(db, *id)); });
  });
  add(table, "set_client_label", [](AppState& app, const Args& args) -> Reply {
    auto contact = args.integer("contactId");
    auto label = args.integer("labelId");
    auto on = args.boolean("on");
    if (auto bad = first_failure(contact, label, on)) return fail(*bad);
    return with_db(app, [&](Db& db) {
      // Contact comes before label, and both are integers, so swapping them would still compile.
      // `on` is the wanted state, which makes a repeated request ask for the same thing.
      return null_reply(toggle_client_label(db, *contact, *label, *on));
    });
  });
  add(table, "set_session_label", [](AppState& app, const Args& args) -> Reply {
    auto session = args.integer("sessionId");
    auto label = args.integer("labelId");
    auto on = args.boolean("on");
    if (auto bad = first_failure(session, label, on)) return fail(*bad);
    return with_db(app, [&](Db& db) {
      // Follows the client version with a session id in first place; the two kinds of attachment
      // go through separate record functions.
      return null_reply(toggle_session_label(db, *session, *label, *on));
    });
  });
}

}  // namespace orrimel
