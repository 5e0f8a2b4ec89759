// The client commands: the client record, its e-mails, emergency contacts
// and channels, the field reference and the new-record defaults. Each
// handler reads its arguments first, then runs under the database lock
// (with_db answers the text of "locked" while the application is locked).
#include "app/router.h"
#include "app/state.h"
#include "commands/table.h"
#include "db/db.h"
#include "records/blank_clients.h"
#include "records/clients.h"
#include "records/contacts.h"
#include "records/defaults.h"
#include "records/field_reference.h"

namespace orrimel {
namespace {

// Maps the client, contact and settings commands onto record functions, one lambda for each name.
// Reads mostly answer through json_reply, inserts through respond_with_integer and plain writes
// through null_reply. The handlers for "client" and "discard_blank_client" unpack the result
// themselves, because their answer needs one more step after the database call. Four registration
// functions divide the commands by subject, and add_client_commands runs them all.
void add_client_record_commands(CommandTable& table) {
  add(table, "clients", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(list_clients(db)); });
  });
  add(table, "client", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) -> Reply {
      auto details = load_client_details(db, *id);
      // The error must be answered before `*details` is used below. db_error_string turns the
      // database error into the text that fail carries to the page.
      if (!details) return fail(db_error_string(std::move(details.error())));
      Json out;
      // The details are written into a Json passed by reference instead of being returned, so
      // json_reply does not fit here.
      write_client_details(*details, out);
      return out;
    });
  });
  add(table, "create_client", [](AppState& app, const Args& args) -> Reply {
    // Both names may be left out, so a request with neither still reaches insert_client. The check
    // below stops only names that could not be read.
    auto first = args.optional_string("firstName");
    auto last = args.optional_string("lastName");
    if (auto bad = first_failure(first, last)) return fail(*bad);
    return with_db(app, [&](Db& db) { return respond_with_integer(insert_client(db, *first, *last)); });
  });
  add(table, "update_client_field", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto field = args.string("field");
    // A missing value is passed on as an empty optional, distinct from an empty text. The id and
    // the field name are required.
    auto value = args.optional_string("value");
    if (auto bad = first_failure(id, field, value)) return fail(*bad);
    return with_db(app, [&](Db& db) {
      // The handler does not tell one field from another: name and value go on as they came, so
      // the choice of column and any rule about a field belong behind this call.
      return null_reply(write_client_field(db, *id, *field, *value));
    });
  });
  add(table, "bin_client", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    // One command serves both directions. The flag is handed to set_client_binned as it came,
    // without being inverted, so keep its sense in mind when changing either side.
    auto restore = args.boolean("restore");
    if (auto bad = first_failure(id, restore)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_client_binned(db, *id, *restore)); });
  });
}

// discard_blank_client: runs discard_blank_clients for one id and answers
// whether a client was erased.
void add_blank_client_command(CommandTable& table) {
  add(table, "discard_blank_client", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) -> Reply {
      auto erased = discard_blank_clients(db, *id);
      if (!erased) return fail(db_error_string(std::move(erased.error())));
      // Turns the count into a yes or no: 0 answers false and 1 answers true. A database error has
      // already been answered as a failure, so false means only that nothing was erased.
      return Json(*erased != 0);
    });
  });
}

// Two kinds of id are in use here. `contactId` names the contact that gets a new row or a channel
// setting, while `id` names an existing e-mail or emergency contact to change or remove. Both are
// plain integers, so the compiler would not notice one being passed for the other.
void add_contact_commands(CommandTable& table) {
  add(table, "add_email", [](AppState& app, const Args& args) -> Reply {
    auto contact = args.integer("contactId");
    auto email = args.string("email");
    if (auto bad = first_failure(contact, email)) return fail(*bad);
    return with_db(app, [&](Db& db) { return respond_with_integer(add_email(db, *contact, *email)); });
  });
  add(table, "update_email", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto email = args.string("email");
    if (auto bad = first_failure(id, email)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(update_email(db, *id, *email)); });
  });
  add(table, "remove_email", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(remove_email(db, *id)); });
  });
  add(table, "make_email_primary", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    // Only the e-mail's own id is sent. The contact whose primary address changes has to be found
    // from that row.
    return with_db(app, [&](Db& db) { return null_reply(make_email_primary(db, *id)); });
  });
  add(table, "add_emergency_contact", [](AppState& app, const Args& args) -> Reply {
    // No name or other detail is accepted here. The details follow one field at a time through
    // update_emergency_contact, which takes the new row's own id and not contactId.
    auto contact = args.integer("contactId");
    if (auto bad = first_failure(contact)) return fail(*bad);
    return with_db(app,
                   [&](Db& db) { return respond_with_integer(insert_emergency_contact(db, *contact)); });
  });
  add(table, "update_emergency_contact", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto field = args.string("field");
    auto value = args.optional_string("value");
    if (auto bad = first_failure(id, field, value)) return fail(*bad);
    return with_db(app, [&](Db& db) {
      return null_reply(write_emergency_contact_field(db, *id, *field, *value));
    });
  });
  add(table, "remove_emergency_contact", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(remove_emergency_contact(db, *id)); });
  });
  add(table, "set_channel", [](AppState& app, const Args& args) -> Reply {
    auto contact = args.integer("contactId");
    auto channel = args.string("channel");
    // Carries the wanted state and not a request to flip it, despite the name toggle_channel
    // below. Sending the same command twice therefore asks for the same state twice.
    auto on = args.boolean("on");
    if (auto bad = first_failure(contact, channel, on)) return fail(*bad);
    return with_db(app,
                   [&](Db& db) { return null_reply(toggle_channel(db, *contact, *channel, *on)); });
  });
}

// Registers two groups that share no data: the reference texts, addressed by field and part, and
// the defaults for new records. The defaults are read together by one command but set one at a
// time, so changing the currency sends neither fee nor minutes.
void add_reference_and_default_commands(CommandTable& table) {
  add(table, "field_reference", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(read_field_reference(db)); });
  });
  add(table, "update_field_reference", [](AppState& app, const Args& args) -> Reply {
    auto field = args.string("field");
    auto part = args.string("part");
    // Only the value may be left out; field and part are both needed to say which text is meant.
    auto value = args.optional_string("value");
    if (auto bad = first_failure(field, part, value)) return fail(*bad);
    return with_db(app, [&](Db& db) {
      return null_reply(update_field_reference(db, *field, *part, *value));
    });
  });
  add(table, "reset_field_reference", [](AppState& app, const Args& args) -> Reply {
    // Takes no part, unlike update_field_reference, so a reset is asked for a field as a whole.
    auto field = args.string("field");
    if (auto bad = first_failure(field)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(reset_field_reference(db, *field)); });
  });
  add(table, "new_record_defaults", [](AppState& app, const Args&) {
    return with_db(app, [](Db& db) { return json_reply(read_new_record_defaults(db)); });
  });
  add(table, "set_session_minutes", [](AppState& app, const Args& args) -> Reply {
    auto minutes = args.integer("minutes");
    if (auto bad = first_failure(minutes)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_session_minutes(db, *minutes)); });
  });
  add(table, "set_default_fee", [](AppState& app, const Args& args) -> Reply {
    // The fee is read as text, unlike the minutes above, and passed on unchanged. No parsing or
    // rounding happens in this handler.
    auto fee = args.string("fee");
    if (auto bad = first_failure(fee)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_default_fee(db, *fee)); });
  });
  add(table, "set_default_currency", [](AppState& app, const Args& args) -> Reply {
    auto currency = args.string("currency");
    if (auto bad = first_failure(currency)) return fail(*bad);
    return with_db(app, [&](Db& db) { return null_reply(set_default_currency(db, *currency)); });
  });
}

}  // namespace

// The function the rest of the program calls for this group. A new registration function must be
// called from here, or its commands never enter the table.
void add_client_commands(CommandTable& table) {
  add_client_record_commands(table);
  add_blank_client_command(table);
  add_contact_commands(table);
  add_reference_and_default_commands(table);
}

}  // namespace orrimel
