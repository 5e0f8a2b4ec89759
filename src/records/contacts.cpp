/*
 * Writes a client's e-mail addresses, emergency contacts and contact channels, with the statements
 * of each call inside one typed_batch. Addresses, field names and channel names are checked before
 * the batch opens, so a refused one touches no row. The e-mail writers share one piece of state,
 * the is_primary mark: add_email gives it to a first address, make_email_primary moves it and
 * remove_email hands it on.
 */
#include "records/contacts.h"

#include <sqlite3.h>

#include "base/messages.h"
#include "db/db.h"
#include "records/client_fields.h"
#include "records/record_store.h"

namespace orrimel {
namespace {

// The trimmed address, or the "db.badEmail" failure.
DbResult<std::string> checked_email(const std::string& email) {
  std::string trimmed = trim_white_space(email);
  // The test runs on the trimmed text, which is also what gets stored, so white space around an
  // address neither fails it nor reaches the table.
  if (!looks_like_email(trimmed)) return db_fail(DbError::message(translate("db.badEmail")));
  return trimmed;
}

// One update per emergency-contact field; the column is the table's text.
// ?1 the value, ?2 the row id.
const char* emergency_update_sql(std::string_view field) {
  // A column name can't be bound as a value, so each field has its own fixed statement. Any other
  // field falls through to the phone statement, so callers must pass only a name that
  // find_constant has matched. IS NOT also compares NULL: NULL against "Ana" writes, NULL against
  // NULL doesn't, where <> would skip both.
  if (field == "name") {
    return "UPDATE emergency_contacts SET name = ?1, updated_at = " ORRIMEL_SQL_NOW
           " WHERE id = ?2 AND name IS NOT ?1";
  }
  if (field == "relationship") {
    return "UPDATE emergency_contacts SET relationship = ?1, updated_at = " ORRIMEL_SQL_NOW
           " WHERE id = ?2 AND relationship IS NOT ?1";
  }
  return "UPDATE emergency_contacts SET phone = ?1, updated_at = " ORRIMEL_SQL_NOW
         " WHERE id = ?2 AND phone IS NOT ?1";
}

}  // namespace

DbResult<int64_t> add_email(Db& db, int64_t contact_id, const std::string& email) {
  auto trimmed = checked_email(email);
  if (!trimmed) return db_fail(std::move(trimmed.error()));
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    // Read inside the batch, before the insert, as the new row itself would count as an address.
    auto has_address =
        row_exists(db, "SELECT 1 FROM contact_emails WHERE contact_id = ?1", contact_id);
    if (!has_address) return db_fail(std::move(has_address.error()));
    auto inserted = execute(db.connection(),
                            "INSERT INTO contact_emails (contact_id, email, is_primary) "
                            "VALUES (?1, ?2, ?3)",
                            {contact_id, *trimmed, *has_address ? 0 : 1});
    if (!inserted) {
      // This asks about the connection's last failure, so it must come before any other statement
      // runs there. Other failures keep their own error.
      if (last_failure_is_constraint(db)) {
        return db_fail(DbError::message(translate("db.emailExists")));
      }
      return db_fail(std::move(inserted.error()));
    }
    return static_cast<int64_t>(sqlite3_last_insert_rowid(db.connection()));
  });
}

DbResult<void> update_email(Db& db, int64_t id, const std::string& email) {
  auto trimmed = checked_email(email);
  if (!trimmed) return db_fail(std::move(trimmed.error()));
  return typed_batch(db, [&](Db& db) {
    // Saving the same address again matches no row, so updated_at stays as it was.
    return run_statement(db,
                   "UPDATE contact_emails SET email = ?1, updated_at = " ORRIMEL_SQL_NOW
                   " WHERE id = ?2 AND email IS NOT ?1",
                   {*trimmed, id});
  });
}

DbResult<void> remove_email(Db& db, int64_t id) {
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    // The owner and the mark are read first because the delete takes them away with the row.
    auto found = Statement::prepare(
        db.connection(), "SELECT contact_id, is_primary FROM contact_emails WHERE id = ?1");
    if (!found) return db_fail(std::move(found.error()));
    found->bind(1, id);
    auto stepped = found->step();
    if (!stepped) return db_fail(std::move(stepped.error()));
    if (!*stepped) return {};
    const int64_t contact_id = found->column_int64(0);
    const bool was_primary = found->column_int64(1) == 1;
    auto deleted = run_statement(db, "DELETE FROM contact_emails WHERE id = ?1", {id});
    // One return covers two cases: a failed delete passes its error on, and a deleted secondary
    // address leaves the primary mark where it is.
    if (!deleted || !was_primary) return deleted;
    // With ids 3 (primary), 5 and 8, removing 3 makes 5 primary. When no address is left, min(id)
    // is NULL, the comparison matches no row and the call still succeeds.
    return run_statement(db,
                   "UPDATE contact_emails SET is_primary = 1, updated_at = " ORRIMEL_SQL_NOW
                   " WHERE id = (SELECT min(id) FROM contact_emails WHERE contact_id = ?1)",
                   {contact_id});
  });
}

DbResult<void> make_email_primary(Db& db, int64_t id) {
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    // Clearing must come before setting: one primary address per client is
    // a unique index.
    auto cleared = run_statement(
        db,
        "UPDATE contact_emails SET is_primary = 0, updated_at = " ORRIMEL_SQL_NOW
        " WHERE is_primary = 1 AND contact_id = "
        "(SELECT contact_id FROM contact_emails WHERE id = ?1)",
        {id});
    if (!cleared) return cleared;
    // For an unknown id the subquery above gives NULL and this matches nothing, so no client loses
    // its primary address.
    return run_statement(db,
                   "UPDATE contact_emails SET is_primary = 1, updated_at = " ORRIMEL_SQL_NOW
                   " WHERE id = ?1",
                   {id});
  });
}

DbResult<int64_t> insert_emergency_contact(Db& db, int64_t contact_id) {
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    // Only the owner is given here; the texts are filled in one at a time through
    // write_emergency_contact_field, using the returned id.
    auto inserted =
        run_statement(db, "INSERT INTO emergency_contacts (contact_id) VALUES (?1)", {contact_id});
    if (!inserted) return db_fail(std::move(inserted.error()));
    return static_cast<int64_t>(sqlite3_last_insert_rowid(db.connection()));
  });
}

DbResult<void> write_emergency_contact_field(Db& db, int64_t id, const std::string& field,
                                             const std::optional<std::string>& value) {
  const auto known = find_constant(EMERGENCY_CONTACT_FIELDS, field);
  if (!known) return db_fail(DbError::message(field + " isn't an emergency contact field."));
  const auto cleaned = clean_text(value);
  return typed_batch(db,
                     [&](Db& db) { return run_statement(db, emergency_update_sql(*known), {cleaned, id}); });
}

DbResult<void> remove_emergency_contact(Db& db, int64_t id) {
  return typed_batch(
      db, [&](Db& db) { return run_statement(db, "DELETE FROM emergency_contacts WHERE id = ?1", {id}); });
}

DbResult<void> toggle_channel(Db& db, int64_t contact_id, const std::string& channel, bool on) {
  const auto known = find_constant(CONTACT_CHANNELS, channel);
  if (!known) return db_fail(DbError::message(channel + " isn't a contact channel."));
  return typed_batch(db, [&](Db& db) {
    // Both directions can be repeated: switching on a channel that is already on hits the conflict
    // clause, and switching off one that isn't there deletes no row. The clause covers only that
    // pair, so other constraint failures are still reported.
    return on ? run_statement(db,
                        "INSERT INTO contact_channels (contact_id, channel) VALUES (?1, ?2) "
                        "ON CONFLICT (contact_id, channel) DO NOTHING",
                        {contact_id, *known})
              : run_statement(db, "DELETE FROM contact_channels WHERE contact_id = ?1 AND channel = ?2",
                        {contact_id, *known});
  });
}

}  // namespace orrimel
