/*
 * Keeps the labels that can be put on clients or on sessions: lists and counts them, creates,
 * renames, recolours and removes them, and attaches them to records. Names and colours are checked
 * before a write batch opens, while checks against stored rows run inside the batch together with
 * the write. Names are compared without regard to case and only within one kind, so a client label
 * and a session label may share a name. Removal also has to keep the executor_label_ids setting in
 * step, since that setting refers to labels by id.
 */
#include "records/labels.h"

#include <sqlite3.h>

#include "base/messages.h"
#include "db/db.h"
#include "db/settings.h"
#include "records/client_fields.h"
#include "records/executor_labels.h"
#include "records/record_store.h"

namespace orrimel {
namespace {

// Expects id, name, colour and applies_to as the first four columns, in that order; a query may
// add more after them, as list_label_uses does.
Label read_label(Statement& row) {
  return {row.column_int64(0), row.column_text(1), row.column_optional_text(2),
          row.column_text(3)};
}

// The trimmed name, or the "db.labelName" failure.
DbResult<std::string> checked_name(const std::string& name) {
  std::string trimmed = trim_white_space(name);
  if (trimmed.empty()) return db_fail(DbError::message(translate("db.labelName")));
  return trimmed;
}

}  // namespace

Json write_label(const Label& label) {
  Json out = Json::object();
  out["id"] = label.id;
  out["name"] = label.name;
  out["colour"] = optional_text_json(label.colour);
  out["applies_to"] = label.applies_to;
  return out;
}

DbResult<std::vector<Label>> list_labels(Db& db) {
  auto statement = Statement::prepare(
      db.connection(),
      "SELECT id, name, colour, applies_to FROM labels ORDER BY applies_to, lower(name)");
  if (!statement) return db_fail(std::move(statement.error()));
  std::vector<Label> labels;
  auto read = for_each_row(*statement, [&](Statement& row) { labels.push_back(read_label(row)); });
  if (!read) return db_fail(std::move(read.error()));
  return labels;
}

// Records in the bin are not counted, so a label can show 0 uses and still have link rows that
// come back into the count when a record is restored.
DbResult<Json> list_label_uses(Db& db) {
  auto statement = Statement::prepare(db.connection(), R"(
SELECT l.id, l.name, l.colour, l.applies_to,
  CASE WHEN l.applies_to = 'contact' THEN
    (SELECT count(*) FROM contact_labels cl JOIN contacts c ON c.id = cl.contact_id
      WHERE cl.label_id = l.id AND c.deleted_at IS NULL)
  ELSE
    (SELECT count(*) FROM session_labels sl JOIN sessions s ON s.id = sl.session_id
      WHERE sl.label_id = l.id AND s.deleted_at IS NULL)
  END
FROM labels l ORDER BY l.applies_to, lower(l.name))");
  if (!statement) return db_fail(std::move(statement.error()));
  Json uses = Json::array();
  auto read = for_each_row(*statement, [&](Statement& row) {
    Json item = write_label(read_label(row));
    item["uses"] = row.column_int64(4);
    uses.push_back(std::move(item));
  });
  if (!read) return db_fail(std::move(read.error()));
  return uses;
}

DbResult<Label> insert_label(Db& db, const std::string& name, const std::string& applies_to) {
  auto trimmed = checked_name(name);
  if (!trimmed) return db_fail(std::move(trimmed.error()));
  const auto kind = find_constant(LABEL_KINDS, applies_to);
  if (!kind) return db_fail(DbError::message(translate("db.labelKind")));
  // Asking for a name that exists is not an error: the existing label comes back with its own
  // spelling and colour, and nothing is inserted. The lookup and the insert share one batch, so
  // the answer of the first still holds for the second.
  return typed_batch(db, [&](Db& db) -> DbResult<Label> {
    auto existing = Statement::prepare(
        db.connection(),
        "SELECT id, name, colour, applies_to FROM labels "
        "WHERE applies_to = ?1 AND lower(name) = lower(?2) ORDER BY id LIMIT 1");
    if (!existing) return db_fail(std::move(existing.error()));
    existing->bind_all({*kind, *trimmed});
    auto found = existing->step();
    if (!found) return db_fail(std::move(found.error()));
    if (*found) return read_label(*existing);
    auto count =
        query_int64(db.connection(), "SELECT count(*) FROM labels WHERE applies_to = ?1", {*kind});
    if (!count) return db_fail(std::move(count.error()));
    // Colours are handed out in turn by the number of labels of this kind: the first label gets
    // index 0, the second index 1, and after the last colour it starts over. Removing a label
    // lowers the count, so a colour already in use can come up again.
    const std::string_view colour =
        LABEL_COLOURS[static_cast<size_t>(*count % static_cast<int64_t>(LABEL_COLOURS.size()))];
    auto inserted = run_statement(
        db, "INSERT INTO labels (name, colour, applies_to) VALUES (?1, ?2, ?3)",
        {*trimmed, colour, *kind});
    if (!inserted) return db_fail(std::move(inserted.error()));
    // The row id belongs to the latest insert on this connection, so it has to be read before
    // another insert runs.
    return Label{static_cast<int64_t>(sqlite3_last_insert_rowid(db.connection())), *trimmed,
                 std::string(colour), std::string(*kind)};
  });
}

DbResult<void> rename_label(Db& db, int64_t id, const std::string& name) {
  auto trimmed = checked_name(name);
  if (!trimmed) return db_fail(std::move(trimmed.error()));
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    auto conflict = Statement::prepare(
        db.connection(),
        "SELECT 1 FROM labels o JOIN labels l ON l.id = ?1 "
        "WHERE o.applies_to = l.applies_to AND o.id <> l.id AND lower(o.name) = lower(?2)");
    if (!conflict) return db_fail(std::move(conflict.error()));
    conflict->bind_all({id, *trimmed});
    auto found = conflict->step();
    if (!found) return db_fail(std::move(found.error()));
    if (*found) return db_fail(DbError::message(translate("db.labelExists")));
    return run_statement(db,
                         "UPDATE labels SET name = ?2, updated_at = " ORRIMEL_SQL_NOW
                         " WHERE id = ?1 AND name IS NOT ?2",
                         {id, *trimmed});
  });
}

DbResult<void> recolour_label(Db& db, int64_t id, const std::string& colour) {
  const auto known = find_constant(LABEL_COLOURS, colour);
  if (!known) return db_fail(DbError::message(translate("db.chooseColour")));
  return typed_batch(db, [&](Db& db) {
    return run_statement(db,
                         "UPDATE labels SET colour = ?2, updated_at = " ORRIMEL_SQL_NOW
                         " WHERE id = ?1 AND coalesce(colour, '') <> ?2",
                         {id, *known});
  });
}

// Works out first what the executor setting would hold without this label. With ids 3, 7 and 9,
// removing 7 leaves "3,9". Removing the only one is refused while an executor provider is set.
DbResult<void> remove_label(Db& db, int64_t id) {
  auto executor_ids = effective_executor_label_ids(db);
  if (!executor_ids) return db_fail(std::move(executor_ids.error()));
  bool is_executor_label = false;
  std::string remaining;
  for (int64_t other : *executor_ids) {
    if (other == id) {
      is_executor_label = true;
      continue;
    }
    if (!remaining.empty()) remaining += ",";
    remaining += std::to_string(other);
  }
  if (is_executor_label && remaining.empty()) {
    auto provider = get_setting(db, "executor_provider");
    if (!provider) return db_fail(std::move(provider.error()));
    if (provider->has_value()) return db_fail(DbError::message(LAST_EXECUTOR_LABEL_TEXT));
  }
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    // The setting is rewritten only if the label was among the executor labels. It shares the
    // batch with the deletions, so the list and the labels change together.
    if (is_executor_label) {
      auto written = run_statement(
          db,
          "INSERT INTO settings (key, value) VALUES ('executor_label_ids', ?1) "
          "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
          {remaining});
      if (!written) return written;
    }
    // Link rows go before the label they point to, so that no step leaves a link to a label that
    // is gone. The first failure ends the loop.
    for (const char* sql : {"DELETE FROM contact_labels WHERE label_id = ?1",
                            "DELETE FROM session_labels WHERE label_id = ?1",
                            "DELETE FROM labels WHERE id = ?1"}) {
      auto deleted = run_statement(db, sql, {id});
      if (!deleted) return deleted;
    }
    return {};
  });
}

DbResult<void> toggle_client_label(Db& db, int64_t contact_id, int64_t label_id, bool on) {
  return typed_batch(db, [&](Db& db) {
    // Selecting from labels means that an unknown label, or one made for sessions, inserts no row
    // and still succeeds. OR IGNORE passes over a row that would break a uniqueness rule.
    // Switching off needs no check of the kind, as deleting an absent link changes nothing.
    return on ? run_statement(db,
                              "INSERT OR IGNORE INTO contact_labels (contact_id, label_id) "
                              "SELECT ?1, id FROM labels WHERE id = ?2 AND applies_to = 'contact'",
                              {contact_id, label_id})
              : run_statement(db,
                              "DELETE FROM contact_labels WHERE contact_id = ?1 AND label_id = ?2",
                              {contact_id, label_id});
  });
}

DbResult<void> toggle_session_label(Db& db, int64_t session_id, int64_t label_id, bool on) {
  return typed_batch(db, [&](Db& db) {
    // Same pattern as for clients, with the kind test reversed: a label made for clients is
    // silently not attached to a session.
    return on ? run_statement(db,
                              "INSERT OR IGNORE INTO session_labels (session_id, label_id) "
                              "SELECT ?1, id FROM labels WHERE id = ?2 AND applies_to = 'session'",
                              {session_id, label_id})
              : run_statement(db,
                              "DELETE FROM session_labels WHERE session_id = ?1 AND label_id = ?2",
                              {session_id, label_id});
  });
}

}  // namespace orrimel
