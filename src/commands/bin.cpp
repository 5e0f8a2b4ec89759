// The bin commands: the bin, its days, erasure from it, and the retention
// review that bins old clients. Each handler reads its arguments first, then
// runs under the database lock.
#include "app/owner_check.h"
#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "commands/table.h"
#include "db/db.h"
#include "db/settings.h"
#include "records/bin.h"
#include "records/retention.h"

namespace orrimel {
namespace {

// Fills the command table with lambdas that turn named arguments into a call on the records
// functions, and that call's result into a Reply. A handler with arguments passes them through
// first_failure before with_db gives its callback the Db, so bad input never reaches the database.
// Erasure is the entry with further steps in between, and the one registered with Run::Worker.
// add_bin_commands joins the two registration functions.
void add_bin_and_erasure_commands(CommandTable& table) {
  add(table, "bin", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(load_bin(db)); });
  });
  add(table, "bin_days", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return respond_with_integer(get_bin_days(db)); });
  });
  add(table, "set_bin_days", [](AppState& app, const Args& args) -> Reply {
    auto days = args.integer("days");
    if (auto bad = first_failure(days)) return fail(*bad);
    // Dereferencing `days` is valid only because first_failure has returned by now if it held an
    // error.
    return with_db(app, [&](Db& db) { return null_reply(set_bin_days(db, *days)); });
  });
  // Asks the device owner with no lock held, then holds the db lock from
  // the bin check to the end of the erasure.
  add(
      table, "erase_from_bin",
      [](AppState& app, const Args& args) -> Reply {
        auto kind_name = args.string("kind");
        auto id = args.integer("id");
        if (auto bad = first_failure(kind_name, id)) return fail(*bad);
        const EraseKind* kind = find_erase_kind(*kind_name);
        // An unknown kind ends the command here, before the device owner is asked anything. Past
        // this line `kind` is not null, which the `*kind` below relies on.
        if (!kind) return fail(translate("app.eraseKinds"));
        // A refusal ends the command with its own error before with_db is reached, so nothing is
        // erased. Asking inside with_db would keep the lock held for as long as the owner takes to
        // answer.
        if (auto asked = ask_device_owner(app, "touchId.erase"); !asked) return fail(asked.error());
        return with_db(app, [&](Db& db) { return respond_with_integer(erase_binned(db, *kind, *id)); });
      },
      Run::Worker);
}

void add_retention_commands(CommandTable& table) {
  add(table, "retention_review", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(load_retention_review(db)); });
  });
  add(table, "retention_months", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return respond_with_integer(read_retention_months(db)); });
  });
  add(table, "set_retention_months", [](AppState& app, const Args& args) -> Reply {
    auto months = args.integer("months");
    if (auto bad = first_failure(months)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_retention_months(db, *months)); });
  });
  add(table, "bin_for_retention", [](AppState& app, const Args& args) -> Reply {
    auto ids = args.integers("ids");
    // The list is checked as one result: either the callback gets all of it, or the command ends
    // with the database untouched.
    if (auto bad = first_failure(ids)) return fail(*bad);
    return with_db(app, [&](Db& db) { return respond_with_integer(bin_for_retention(db, *ids)); });
  });
  add(table, "keep_for_a_year", [](AppState& app, const Args& args) -> Reply {
    auto ids = args.integers("ids");
    if (auto bad = first_failure(ids)) return fail(*bad);
    return with_db(app, [&](Db& db) { return respond_with_integer(keep_for_a_year(db, *ids)); });
  });
  add(table, "stop_keeping", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(stop_keeping(db, *id)); });
  });
}

}  // namespace

void add_bin_commands(CommandTable& table) {
  add_bin_and_erasure_commands(table);
  add_retention_commands(table);
}

}  // namespace orrimel
