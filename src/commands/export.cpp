// The client-record export's commands: client_export and export_document
// read under the database lock; save_export runs as an asynchronous task
// that takes the lock only for its checks and its log.
#include "app/export_save.h"
#include "app/router.h"
#include "commands/table.h"
#include "app/state.h"
#include "db/db.h"
#include "export/client_export.h"

namespace orrimel {
namespace {

// Connects the export commands to the export code, with three ways of handling the lock:
// client_export holds it just for the load, export_document works wholly inside with_db, and
// save_export leaves it to export_client_record. read_export_form serves save_export alone. It
// checks that the form is an object, then reads nine fields and checks them together, so an
// ExportForm is returned complete or not at all.
Result<ExportForm> read_export_form(const Args& args) {
  auto object = args.object("form");
  if (auto bad = first_failure(object)) return fail(*bad);
  ObjectFields fields(args, "form", *object);
  ExportForm form;
  auto reason = fields.string("reason");
  auto requested_by = fields.string("requestedBy");
  auto recipient = fields.string("recipient");
  auto include_notes = fields.boolean("includeNotes");
  auto show_names = fields.boolean("showNames");
  auto sessions = fields.unsigned_integer("sessions");
  auto document = fields.string("document");
  auto password = fields.string("password");
  auto file_name = fields.string("fileName");
  if (auto bad = first_failure(reason, requested_by, recipient, include_notes, show_names, sessions, document, password,
                               file_name)) {
    return fail(*bad);
  }
  form.reason = std::move(*reason);
  form.requested_by = std::move(*requested_by);
  form.recipient = std::move(*recipient);
  form.include_notes = *include_notes;
  form.show_names = *show_names;
  form.sessions = *sessions;
  form.document = std::move(*document);
  form.password = std::move(*password);
  form.file_name = std::move(*file_name);
  return form;
}

}  // namespace

void add_export_commands(CommandTable& table) {
  add(table, "client_export", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (auto bad = first_failure(id)) return fail(*bad);
    // The lambda is called at once so that `held` is destroyed when it returns. Without this scope
    // the lock would last until the handler ends, through the writing of the Json.
    DbResult<ClientExport> record = [&]() -> DbResult<ClientExport> {
      auto held = hold_db(app);
      // A failure to get the lock is wrapped as a DbError, so it leaves by the same path as a
      // failed load and one check below answers both.
      if (!held) return db_fail(DbError::message(held.error()));
      return load_client_export(held->db(), *id);
    }();
    // The answer is written after the lock is released.
    if (!record) return fail(db_error_string(std::move(record.error())));
    return client_export_json(*record);
  });
  add(table, "export_document", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("exportId");
    if (auto bad = first_failure(id)) return fail(*bad);
    return with_db(app, [&](Db& db) -> Reply {
      auto html = load_export_document(db, *id);
      if (!html) return fail(db_error_string(std::move(html.error())));
      // The result holds an optional: a database error was answered above, an empty optional
      // answers null, and the double dereference reaches the document itself.
      return *html ? Json(**html) : Json(nullptr);
    });
  });
  add(table, "save_export", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    auto form = read_export_form(args);
    if (auto bad = first_failure(id, form)) return fail(*bad);
    auto saved = export_client_record(app, *id, *form);
    if (!saved) return fail(saved.error());
    // An empty optional is no error: the command ends without an entry and answers null.
    if (!*saved) return Json(nullptr);
    Json entry;
    write_export_entry(**saved, entry);
    return entry;
  }, Run::Worker);
}

}  // namespace orrimel
