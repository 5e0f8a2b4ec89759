// The session, note, search, history, bin, retention and sample-data
// commands. Each handler reads its arguments first, then runs under the
// database lock (with_db answers the text of "locked" while locked).
#include "records/session_commands.h"

#include "app/router.h"
#include "app/state.h"
#include "db/db.h"
#include "db/drafts.h"
#include "db/settings.h"
#include "app/messages.h"
#include "records/bin.h"
#include "records/general_notes.h"
#include "records/history.h"
#include "records/put_back.h"
#include "records/retention.h"
#include "records/sample.h"
#include "vault/touch_id.h"
#include "records/notes.h"
#include "records/record_store.h"
#include "records/search.h"
#include "records/sessions.h"

namespace orrimel {
namespace {

// The text of the first failed argument read, if any.
template <typename... R>
std::optional<ErrorText> bad_argument(const R&... reads) {
  std::optional<ErrorText> failure;
  ((failure = failure ? failure : (reads ? std::nullopt : std::optional<ErrorText>(reads.error()))), ...);
  return failure;
}

Reply integer_answer(DbResult<int64_t> result) { return respond_with_integer(to_result(std::move(result))); }

template <typename T>
Reply value_answer(DbResult<T> result) {
  if (!result) return fail(db_error_string(std::move(result.error())));
  return Json(*result);
}

void add(CommandTable& table, const char* name, Handler handler, bool async = false) {
  table[name] = CommandSpec{std::move(handler), async};
}

void add_session_record_commands(CommandTable& table) {
  add(table, "client_sessions", [](AppState& app, const Args& args) -> Reply {
    auto contact = args.integer("contactId");
    if (auto bad = bad_argument(contact)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(list_client_sessions(db, *contact)); });
  });
  add(table, "create_session", [](AppState& app, const Args& args) -> Reply {
    auto contact = args.integer("contactId");
    if (auto bad = bad_argument(contact)) return fail(*bad);
    return with_db(app, [&](Db& db) { return integer_answer(insert_session(db, *contact, std::nullopt)); });
  });
  add(table, "session", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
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
    if (auto bad = bad_argument(id, field, value)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(write_session_field(db, *id, *field, *value)); });
  });
  add(table, "set_attendee", [](AppState& app, const Args& args) -> Reply {
    auto session = args.integer("sessionId");
    auto contact = args.integer("contactId");
    auto on = args.boolean("on");
    if (auto bad = bad_argument(session, contact, on)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(toggle_attendee(db, *session, *contact, *on)); });
  });
  add(table, "bin_session", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto restore = args.boolean("restore");
    if (auto bad = bad_argument(id, restore)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_session_binned(db, *id, *restore)); });
  });
}

void add_note_commands(CommandTable& table) {
  add(table, "note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) -> Reply {
      auto view = load_note(db, *id);
      if (!view) return fail(db_error_string(std::move(view.error())));
      return write_note_view(*view);
    });
  });
  add(table, "save_note_draft", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto body = args.string("body");
    if (auto bad = bad_argument(id, body)) return fail(*bad);
    return with_db(app, [&](Db& db) { return value_answer(write_note_draft(db, *id, *body)); });
  });
  add(table, "commit_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return value_answer(commit_note_draft(db, *id)); });
  });
  add(table, "set_note_title", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto title = args.optional_string("title");
    if (auto bad = bad_argument(id, title)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_note_title(db, *id, *title)); });
  });
}

void add_general_note_commands(CommandTable& table) {
  add(table, "client_notes", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(list_client_notes(db, *id)); });
  });
  add(table, "create_general_note", [](AppState& app, const Args& args) -> Reply {
    auto client = args.integer("client");
    if (auto bad = bad_argument(client)) return fail(*bad);
    return with_db(app, [&](Db& db) { return integer_answer(create_general_note(db, *client)); });
  });
  add(table, "discard_blank_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return value_answer(discard_blank_note(db, *id)); });
  });
  add(table, "bin_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto restore = args.boolean("restore");
    if (auto bad = bad_argument(id, restore)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(bin_note(db, *id, *restore)); });
  });
  add(table, "take_note_out_of_bin", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto client = args.optional_integer("client");
    if (auto bad = bad_argument(id, client)) return fail(*bad);
    return with_db(app, [&](Db& db) -> Reply {
      auto session = take_note_out_of_bin(db, *id, *client);
      if (!session) return fail(db_error_string(std::move(session.error())));
      return *session ? Json(**session) : Json(nullptr);
    });
  });
  add(table, "session_to_general_note", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return integer_answer(session_to_general_note(db, *id)); });
  });
  add(table, "general_note_to_session", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return integer_answer(general_note_to_session(db, *id)); });
  });
  add(table, "client_note_matches", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto query = args.string("query");
    if (auto bad = bad_argument(id, query)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(client_note_matches(db, *id, *query)); });
  });
  add(table, "client_crm_events", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(client_crm_events(db, *id)); });
  });
  add(table, "search", [](AppState& app, const Args& args) -> Reply {
    auto query = args.string("query");
    if (auto bad = bad_argument(query)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(search_records(db, *query)); });
  });
}

void add_history_commands(CommandTable& table) {
  add(table, "client_history", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto before = args.optional_integer("before");
    auto limit = args.optional_integer("limit");
    if (auto bad = bad_argument(id, before, limit)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(client_history(db, *id, *before, *limit)); });
  });
  add(table, "session_history", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto before = args.optional_integer("before");
    auto limit = args.optional_integer("limit");
    if (auto bad = bad_argument(id, before, limit)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(session_history(db, *id, *before, *limit)); });
  });
  add(table, "activity", [](AppState& app, const Args& args) -> Reply {
    auto kinds = args.strings("kinds");
    auto before = args.optional_integer("before");
    auto limit = args.optional_integer("limit");
    if (auto bad = bad_argument(kinds, before, limit)) return fail(*bad);
    return with_db(app, [&](Db& db) { return json_reply(activity(db, *kinds, *before, *limit)); });
  });
  add(table, "put_back", [](AppState& app, const Args& args) -> Reply {
    auto change = args.integer("changeId");
    if (auto bad = bad_argument(change)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(put_back(db, *change)); });
  });
  add(table, "restore_note_version", [](AppState& app, const Args& args) -> Reply {
    auto change = args.integer("changeId");
    if (auto bad = bad_argument(change)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(restore_note_version(db, *change)); });
  });
}

void add_bin_commands(CommandTable& table) {
  add(table, "bin", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(load_bin(db)); });
  });
  add(table, "bin_days", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return integer_answer(get_bin_days(db)); });
  });
  add(table, "set_bin_days", [](AppState& app, const Args& args) -> Reply {
    auto days = args.integer("days");
    if (auto bad = bad_argument(days)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_bin_days(db, *days)); });
  });
  // Asks the device owner with no lock held, then holds the db lock from
  // the bin check to the end of the erasure.
  add(
      table, "erase_from_bin",
      [](AppState& app, const Args& args) -> Reply {
        auto kind_name = args.string("kind");
        auto id = args.integer("id");
        if (auto bad = bad_argument(kind_name, id)) return fail(*bad);
        const EraseKind* kind = find_erase_kind(*kind_name);
        if (!kind) return fail(translate("app.eraseKinds"));
        if (!app.services.prompt) return fail(vault_error_string(VaultError::unavailable("no device-owner prompt")));
        auto asked = ask_touch_id(*app.services.prompt, translate("touchId.erase"));
        if (!asked) return fail(vault_error_string(std::move(asked.error())));
        return with_db(app, [&](Db& db) { return integer_answer(erase_binned(db, *kind, *id)); });
      },
      true);
}

void add_retention_commands(CommandTable& table) {
  add(table, "retention_review", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(load_retention_review(db)); });
  });
  add(table, "retention_months", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return integer_answer(read_retention_months(db)); });
  });
  add(table, "set_retention_months", [](AppState& app, const Args& args) -> Reply {
    auto months = args.integer("months");
    if (auto bad = bad_argument(months)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_retention_months(db, *months)); });
  });
  add(table, "bin_for_retention", [](AppState& app, const Args& args) -> Reply {
    auto ids = args.integers("ids");
    if (auto bad = bad_argument(ids)) return fail(*bad);
    return with_db(app, [&](Db& db) { return integer_answer(bin_for_retention(db, *ids)); });
  });
  add(table, "keep_for_a_year", [](AppState& app, const Args& args) -> Reply {
    auto ids = args.integers("ids");
    if (auto bad = bad_argument(ids)) return fail(*bad);
    return with_db(app, [&](Db& db) { return integer_answer(keep_for_a_year(db, *ids)); });
  });
  add(table, "stop_keeping", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = bad_argument(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(stop_keeping(db, *id)); });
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
    return with_db(app, [](Db& db) { return integer_answer(count_sample_clients(db)); });
  });
}

}  // namespace

void add_session_commands(CommandTable& table) {
  add_session_record_commands(table);
  add_note_commands(table);
  add_general_note_commands(table);
  add_history_commands(table);
  add_bin_commands(table);
  add_retention_commands(table);
  add_sample_commands(table);
}

}  // namespace orrimel
