// The client-record export's commands: client_export and export_document
// read under the database lock; save_export runs as an asynchronous task
// that takes the lock only for its checks and its log.
#include <mutex>

#include "app/export_save.h"
#include "base/messages.h"
#include "app/router.h"
#include "commands/table.h"
#include "app/state.h"
#include "db/db.h"
#include "export/client_export.h"

namespace orrimel {
namespace {

Result<ExportForm> read_export_form(const Args& args) {
  auto object = args.object("form");
  if (!object) return fail(object.error());
  ObjectFields fields(args, "form", *object);
  ExportForm form;
  auto reason = fields.string("reason");
  if (!reason) return fail(reason.error());
  auto requested_by = fields.string("requestedBy");
  if (!requested_by) return fail(requested_by.error());
  auto recipient = fields.string("recipient");
  if (!recipient) return fail(recipient.error());
  auto include_notes = fields.boolean("includeNotes");
  if (!include_notes) return fail(include_notes.error());
  auto show_names = fields.boolean("showNames");
  if (!show_names) return fail(show_names.error());
  auto sessions = fields.unsigned_integer("sessions");
  if (!sessions) return fail(sessions.error());
  auto document = fields.string("document");
  if (!document) return fail(document.error());
  auto password = fields.string("password");
  if (!password) return fail(password.error());
  auto file_name = fields.string("fileName");
  if (!file_name) return fail(file_name.error());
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
    if (!id) return fail(id.error());
    DbResult<ClientExport> record = [&]() -> DbResult<ClientExport> {
      std::lock_guard lock(app.db.mutex);
      if (!app.db.db) return db_fail(DbError::message(translate("locked")));
      return load_client_export(*app.db.db, *id);
    }();
    // The answer is written after the lock is released.
    if (!record) return fail(db_error_string(std::move(record.error())));
    return client_export_json(*record);
  });
  add(table, "export_document", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("exportId");
    if (!id) return fail(id.error());
    return with_db(app, [&](Db& db) -> Reply {
      auto html = load_export_document(db, *id);
      if (!html) return fail(db_error_string(std::move(html.error())));
      return *html ? Json(**html) : Json(nullptr);
    });
  });
  add(table, "save_export", [](AppState& app, const Args& args) -> Reply {
    auto id = args.integer("id");
    if (!id) return fail(id.error());
    auto form = read_export_form(args);
    if (!form) return fail(form.error());
    auto saved = export_client_record(app, *id, *form);
    if (!saved) return fail(saved.error());
    if (!*saved) return Json(nullptr);
    Json entry;
    write_export_entry(**saved, entry);
    return entry;
  }, Run::Worker);
}

}  // namespace orrimel
