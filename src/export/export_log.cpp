/*
 * Logs one export in a single write batch. The form is checked before the batch opens; inside it
 * the client is confirmed live, the export and any document are inserted, the new entry is read
 * back and the caller's before_commit runs. The commit is the last step, and each earlier failure
 * returns without reaching it.
 */
#include "export/export_log.h"

#include <sqlite3.h>

#include <limits>

#include "base/messages.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "base/text.h"
#include "records/record_store.h"

namespace orrimel {
namespace {

constexpr const char* LIVE_CLIENT_SQL = "SELECT 1 FROM contacts WHERE id = ?1 AND deleted_at IS NULL";

constexpr const char* INSERT_EXPORT_SQL =
    "INSERT INTO exports (contact_id, reason, requested_by, recipient, include_notes, show_names, sessions) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

constexpr const char* INSERT_EXPORT_DOCUMENT_SQL = "INSERT INTO export_documents (export_id, html) VALUES (?1, ?2)";

constexpr const char* EXPORTED_AT_SQL = "SELECT exported_at FROM exports WHERE id = ?1";

// The text of an injected failure of a database step.
std::optional<ErrorText> injected_failure(std::string_view step) {
  // Gives a text only when a fault is set for the named step; otherwise the caller carries on.
  if (auto error = step_fault(step)) return os_error_text(*error);
  return std::nullopt;
}

}  // namespace

Result<ExportEntry> write_export_log(Db& db, int64_t client_id, const ExportForm& form,
                                     const BeforeLogCommit& before_commit) {
  if (auto refused = export_log_texts_refusal(form)) return fail(*refused);
  const std::string reason = trim_white_space(form.reason);
  const std::string requested_by = trim_white_space(form.requested_by);
  const std::string recipient = trim_white_space(form.recipient);
  // SQLite integers are signed 64-bit, so the cast at the insert would turn 9223372036854775808
  // into a negative count.
  if (form.sessions > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return fail("the number of sessions is out of range");
  }

  auto batch = WriteBatch::begin(db, ChangeSource::Typed);
  if (!batch) return fail(db_error_string(std::move(batch.error())));
  if (auto injected = injected_failure("export.log")) return fail(*injected);

  // Tested inside the batch, so the check and the insert that relies on it belong to the same
  // write.
  auto live = row_exists(db, LIVE_CLIENT_SQL, client_id);
  if (!live) return fail(db_error_string(std::move(live.error())));
  if (!*live) return fail(translate("db.clientGone"));

  auto inserted = execute(db.connection(), INSERT_EXPORT_SQL,
                          {client_id, reason, requested_by, recipient, form.include_notes ? 1 : 0,
                           form.show_names ? 1 : 0, static_cast<int64_t>(form.sessions)});
  if (!inserted) return fail(db_error_string(std::move(inserted.error())));
  // Must be read before the document insert below, which would replace the connection's last row
  // id with its own.
  const int64_t export_id = sqlite3_last_insert_rowid(db.connection());

  // A blank document gets no row, and load_export_document then finds none for this export.
  if (export_document_has_content(form.document)) {
    auto stored = execute(db.connection(), INSERT_EXPORT_DOCUMENT_SQL, {export_id, form.document});
    if (!stored) return fail(db_error_string(std::move(stored.error())));
  }

  // The entry as the export list will show it, read before the commit so
  // that nothing can fail once the export is logged.
  auto exported_at = query_optional_text(db.connection(), EXPORTED_AT_SQL, {export_id});
  if (!exported_at) return fail(db_error_string(std::move(exported_at.error())));
  ExportEntry entry{export_id, exported_at->value_or(std::string()), reason, requested_by, recipient};

  // An empty before_commit is skipped. Otherwise it gets the batch id once the rows are in place,
  // and its failure stops the export from being committed.
  if (before_commit) {
    if (auto done = before_commit(batch->batch_id()); !done) return fail(done.error());
  }
  if (auto injected = injected_failure("export.commit")) return fail(*injected);
  if (auto committed = batch->commit(); !committed) return fail(db_error_string(std::move(committed.error())));
  return entry;
}

}  // namespace orrimel
