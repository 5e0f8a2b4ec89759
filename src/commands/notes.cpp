// The note commands: session notes and their drafts, general notes, and
// search. Each handler reads its arguments first, then runs under the
// database lock.
#include "app/router.h"
#include "app/state.h"
#include "commands/table.h"
#include "db/db.h"
#include "db/drafts.h"
#include "records/general_notes.h"
#include "records/notes.h"
#include "records/search.h"

namespace orrimel {
namespace {

// Takes the result by value so the error can be moved out of it. It serves results whose value
// Json can be built from directly; the handlers that need a writer of their own, such as "note",
// unpack the result themselves.
template <typename T>
Reply value_answer(DbResult<T> result) {
  // The error must be tested before *result is read, because a failed result holds no value.
  if (!result) return fail(db_error_string(std::move(result.error())));
  return Json(*result);
}

void add_session_note_commands(CommandTable& table) {
  add(table, "note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    // Nothing may dereference id before this check. It also runs ahead of with_db, so a malformed
    // id is reported as such even while the database is locked.
    if (auto bad = first_failure(id)) return fail(*bad);
    // The inner lambda borrows id by reference, so it has to finish before the handler returns.
    return with_db(app, [&](Db& db) -> Reply {
      auto view = load_note(db, *id);
      if (!view) return fail(db_error_string(std::move(view.error())));
      return write_note_view(*view);
    });
  });
  add(table, "save_note_draft", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto body = args.string("body");
    // Both arguments go into one check, which makes *id and *body below valid together. A newly
    // added argument has to be listed here too before it is dereferenced.
    if (auto bad = first_failure(id, body)) return fail(*bad);
    return with_db(app, [&](Db& db) { return value_answer(write_note_draft(db, *id, *body)); });
  });
  add(table, "commit_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return value_answer(commit_note_draft(db, *id)); });
  });
  add(table, "set_note_title", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto title = args.optional_string("title");
    if (auto bad = first_failure(id, title)) return fail(*bad);
    // *title removes only the outcome of reading the argument. Whether a title was given at all is
    // still open in the value passed on, and set_note_title deals with it.
    return with_db(app, [&](Db& db) { return null_reply(set_note_title(db, *id, *title)); });
  });
}

// These handlers differ mainly in how they turn the result into a reply: json_reply for lists and
// matches, respond_with_integer for a single number, null_reply where success has no value to
// report, and value_answer for the rest.
void add_general_note_commands(CommandTable& table) {
  add(table, "client_notes", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(list_client_notes(db, *id)); });
  });
  add(table, "create_general_note", [](AppState& app, const Args& args) -> Reply {
    auto client = args.integer("client");
    if (auto bad = first_failure(client)) return fail(*bad);
    return with_db(app, [&](Db& db) { return respond_with_integer(create_general_note(db, *client)); });
  });
  add(table, "discard_blank_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return value_answer(discard_blank_note(db, *id)); });
  });
  add(table, "bin_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto restore = args.boolean("restore");
    if (auto bad = first_failure(id, restore)) return fail(*bad);
    // One command serves both directions: restore is handed on unchanged, and bin_note acts on it.
    return with_db(app, [&](Db& db) { return null_reply(bin_note(db, *id, *restore)); });
  });
  add(table, "take_note_out_of_bin", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto client = args.optional_integer("client");
    if (auto bad = first_failure(id, client)) return fail(*bad);
    return with_db(app, [&](Db& db) -> Reply {
      // The result has two layers: the outer one says whether the call failed, the inner one
      // whether there is a session value to report.
      auto session = take_note_out_of_bin(db, *id, *client);
      if (!session) return fail(db_error_string(std::move(session.error())));
      // An empty inner value is a success and answers JSON null, so the page can tell it from an
      // error. If the inner value is 12, the answer is the number 12.
      return *session ? Json(**session) : Json(nullptr);
    });
  });
  add(table, "session_to_general_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return respond_with_integer(session_to_general_note(db, *id)); });
  });
  add(table, "general_note_to_session", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return respond_with_integer(general_note_to_session(db, *id)); });
  });
  add(table, "client_note_matches", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto query = args.string("query");
    if (auto bad = first_failure(id, query)) return fail(*bad);
    // The id is passed along with the query here, whereas "search" below passes the query alone
    // and so is not tied to one record.
    return with_db(app, [&](Db& db) { return json_reply(client_note_matches(db, *id, *query)); });
  });
  add(table, "client_crm_events", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(client_crm_events(db, *id)); });
  });
  add(table, "search", [](AppState& app, const Args& args) -> Reply {
    auto query = args.string("query");
    if (auto bad = first_failure(query)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(search_records(db, *query)); });
  });
}

}  // namespace

void add_note_commands(CommandTable& table) {
  add_session_note_commands(table);
  add_general_note_commands(table);
}

}  // namespace orrimel
