/*
 * Reads one row of change_log and writes its stored values back into the record it came from. Both
 * entry points work in the same order: read and check the logged change, commit the note's open
 * draft where a note is concerned, then write in one typed batch. Updates go back column by column
 * through a constant table, while removed emails and emergency contacts are inserted again.
 * Refusals found in the log row come before anything is written.
 */
#include "records/put_back.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "db/drafts.h"
#include "db/statement.h"
#include "records/client_fields.h"
#include "records/history.h"
#include "records/record_store.h"

namespace orrimel {

namespace {

// The tables an update is put back into, with the columns written back and
// the statement that tells whether the record still exists.
struct PutBackTable {
  std::string_view table;
  std::vector<std::string_view> columns;
  // Looks at the id alone, so a record in the bin counts as existing and can have its values put
  // back.
  std::string_view exists_sql;
};

const std::array<PutBackTable, 4>& put_back_tables() {
  // Built once and kept for the life of the program, so the pointers find_put_back_table hands out
  // stay valid.
  static const std::array<PutBackTable, 4> tables = {{
      {"notes", {"body"}, "SELECT 1 FROM notes WHERE id = ?1"},
      {"sessions", {"starts_at", "duration_minutes", "attendance"}, "SELECT 1 FROM sessions WHERE id = ?1"},
      {"contacts", std::vector<std::string_view>(CLIENT_FIELDS.begin(), CLIENT_FIELDS.end()),
       "SELECT 1 FROM contacts WHERE id = ?1"},
      {"emergency_contacts", {"name", "relationship", "phone"}, "SELECT 1 FROM emergency_contacts WHERE id = ?1"},
  }};
  return tables;
}

// Null for a table that has no entry, which put_back answers with "db.cantPutBack".
const PutBackTable* find_put_back_table(std::string_view table) {
  for (const PutBackTable& t : put_back_tables()) {
    if (t.table == table) return &t;
  }
  return nullptr;
}

DbError message(const char* key) { return DbError::message(translate(key)); }

// A before value as the value to write, by its JSON type.
struct BoundValue {
  enum class Kind { Null, Integer, Text } kind = Kind::Null;
  int64_t integer = 0;
  std::string text;
  SqlValue sql() const {
    if (kind == Kind::Integer) return SqlValue(static_cast<long long>(integer));
    if (kind == Kind::Text) return SqlValue(text);
    return SqlValue(nullptr);
  }
};

// A missing member and a JSON null both give NULL. A string is taken as it is and a number as an
// integer, so 50 is bound as 50 and "50" as text. Anything else, such as true or an array, becomes
// its JSON text.
BoundValue convert(const Json& object, std::string_view name) {
  auto found = object.find(std::string(name));
  if (found == object.end() || found->is_null()) return {};
  if (found->is_string()) return {BoundValue::Kind::Text, 0, found->get<std::string>()};
  if (found->is_number()) {
    std::optional<int64_t> integer = json_integer_member(object, name);
    return {BoundValue::Kind::Integer, integer.value_or(0), {}};
  }
  return {BoundValue::Kind::Text, 0, found->dump()};
}

// A missing member, a null and a value of another type all give none, so callers can't tell them
// apart.
std::optional<std::string> string_member(const Json& object, std::string_view name) {
  auto found = object.find(std::string(name));
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

struct Change {
  std::string table;
  int64_t row_id = 0;
  std::string action;
  std::optional<std::string> fields;
  std::optional<std::string> values;  // before (put_back) or after (restore_note_version)
  bool erased = false;
};

// The query must give six columns in the order table_name, row_id, action, fields, values, erased.
// An id without a row gives an empty optional, which lets each caller choose its own message; a
// database error stays an error.
DbResult<std::optional<Change>> read_change(Db& db, std::string_view sql, int64_t id) {
  std::optional<Change> change;
  auto done = read_rows(db, sql, id, [&](Statement& row) {
    change = Change{row.column_text(0), row.column_int64(1), row.column_text(2), row.column_optional_text(3),
                    row.column_optional_text(4), row.column_int64(5) == 1};
  });
  if (!done) return db_fail(std::move(done.error()));
  return change;
}

// Runs inside the caller's batch, with one UPDATE for each logged field that the table entry
// lists. Other fields are passed over: for notes, the fields "body" and "title" would write back
// the body alone.
DbResult<void> put_back_update(Db& db, const PutBackTable& table, int64_t row_id,
                               const std::vector<std::string>& fields, const Json& before) {
  auto exists = row_exists(db, table.exists_sql, row_id);
  if (!exists) return db_fail(std::move(exists.error()));
  // Without this check the updates would match no row and still report success.
  if (!*exists) return db_fail(message("db.itemGone"));
  for (const std::string& field : fields) {
    const std::string_view* column = nullptr;
    for (const std::string_view& c : table.columns) {
      if (c == field) column = &c;
    }
    if (!column) continue;
    // Both names are the constant table's own texts.
    const std::string sql = "UPDATE " + std::string(table.table) + " SET " + std::string(*column) +
                            " = ?1, updated_at = " ORRIMEL_SQL_NOW " WHERE id = ?2";
    BoundValue value = convert(before, *column);
    if (auto r = run_statement(db, sql, {value.sql(), row_id}); !r) return r;
  }
  return {};
}

}  // namespace

// An "update" writes old column values back; other actions insert the removed row again. That
// second part tells only contact_emails from the rest, so can_put_back must let no other table
// than emergency_contacts reach the last insert.
DbResult<void> put_back(Db& db, int64_t change_id) {
  auto change = read_change(db,
                            "SELECT table_name, row_id, action, fields, before, erased FROM change_log WHERE id = ?1",
                            change_id);
  if (!change) return db_fail(std::move(change.error()));
  if (!*change) return db_fail(message("db.changeMissing"));
  const Change& c = **change;
  // Absent or unreadable fields become an empty list, and can_put_back decides on that.
  std::vector<std::string> fields = parse_json_string_list(c.fields).value_or(std::vector<std::string>());
  if (c.erased || !can_put_back(c.table, c.action, fields)) return db_fail(message("db.cantPutBack"));
  std::optional<Json> before = parse_json_object(c.values);
  if (!before) return db_fail(message("db.noEarlierValues"));
  // load_note shows a draft in place of the body, so a draft left open would hide the value put
  // back.
  if (c.table == "notes") {
    auto committed = commit_note_draft(db, c.row_id);
    if (!committed) return db_fail(std::move(committed.error()));
  }
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    if (c.action == "update") {
      const PutBackTable* table = find_put_back_table(c.table);
      // Reached when can_put_back accepts a table that put_back_tables does not list; the two have
      // to be kept in step.
      if (!table) return db_fail(message("db.cantPutBack"));
      return put_back_update(db, *table, c.row_id, fields, *before);
    }
    // A missing contact_id becomes 0. Both inserts select from contacts, so an id that no client
    // has inserts nothing.
    const int64_t client_id = json_integer_member(before, "contact_id").value_or(0);
    if (c.table == "contact_emails") {
      const std::string address = string_member(*before, "email").value_or(std::string());
      // The address becomes primary only if the client has no primary one now: if another took
      // over since the removal, it comes back with is_primary 0. An address that a uniqueness rule
      // rejects is ignored, and that counts as success.
      return run_statement(db,
                           "INSERT OR IGNORE INTO contact_emails (contact_id, email, is_primary) "
                           "SELECT id, ?2, NOT EXISTS (SELECT 1 FROM contact_emails "
                           "WHERE contact_id = ?1 AND is_primary = 1) FROM contacts WHERE id = ?1",
                           {client_id, address});
    }
    // A removed emergency contact comes back as a new row of its client.
    auto inserted = execute(db.connection(),
                            "INSERT INTO emergency_contacts (contact_id, name, relationship, phone) "
                            "SELECT id, ?2, ?3, ?4 FROM contacts WHERE id = ?1",
                            {client_id, string_member(*before, "name"), string_member(*before, "relationship"),
                             string_member(*before, "phone")});
    if (!inserted) return db_fail(std::move(inserted.error()));
    // No row inserted means the client is gone, which is reported here, unlike in the email case.
    if (*inserted == 0) return db_fail(message("db.cantPutBack"));
    return {};
  });
}

// Uses the after values, the body as that change left it, where put_back uses the before values.
// The action is not looked at, so any logged change to a note that has a text body in its after
// values can serve as a version.
DbResult<void> restore_note_version(Db& db, int64_t change_id) {
  auto change = read_change(db,
                            "SELECT table_name, row_id, action, fields, after, erased FROM change_log WHERE id = ?1",
                            change_id);
  if (!change) return db_fail(std::move(change.error()));
  if (!*change) return db_fail(message("db.versionMissing"));
  const Change& c = **change;
  std::optional<Json> after = parse_json_object(c.values);
  std::optional<std::string> body = after ? string_member(*after, "body") : std::nullopt;
  if (c.table != "notes" || c.erased || !body) return db_fail(message("db.notNoteVersion"));
  // Done ahead of the batch so that no draft is left to cover the restored body.
  auto committed = commit_note_draft(db, c.row_id);
  if (!committed) return db_fail(std::move(committed.error()));
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    auto changed = execute(db.connection(),
                           "UPDATE notes SET body = ?1, updated_at = " ORRIMEL_SQL_NOW
                           " WHERE id = ?2 AND deleted_at IS NULL",
                           {*body, c.row_id});
    if (!changed) return db_fail(std::move(changed.error()));
    // The update skips binned notes, so no changed row means the note is missing or in the bin.
    if (*changed == 0) return db_fail(message("db.noteGone"));
    return {};
  });
}

}  // namespace orrimel
