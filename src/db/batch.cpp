/*
 * Runs a logged change as one SQLite transaction. Beginning a batch opens the transaction and
 * stamps app_context with a source and a fresh id; the caller then runs its statements on the same
 * connection. Commit seals the new change_log entries, resets app_context and issues COMMIT, in
 * that order. The open_ flag marks the object that still owes a rollback.
 */
#include "db/batch.h"

#include <sqlite3.h>

#include <array>

#include "db/chain.h"
#include "db/statement.h"
#include "platform/random.h"

namespace orrimel {

const char* change_source_text(ChangeSource source) {
  switch (source) {
    case ChangeSource::Typed: return "typed";
    case ChangeSource::WebForm: return "web_form";
    case ChangeSource::Migration: return "migration";
    case ChangeSource::Retention: return "retention";
    case ChangeSource::Restore: return "restore";
    case ChangeSource::System: return "system";
    case ChangeSource::Sample: return "sample";
  }
  // Reached only by a value outside the enumeration.
  return "system";
}

ChangeSource effective_source(const Db& db, ChangeSource source) {
  return db.sample && source == ChangeSource::Typed ? ChangeSource::Sample : source;
}

DbResult<std::string> new_batch_id() {
  std::array<uint8_t, 16> bytes{};
  auto filled = fill_random(bytes.data(), bytes.size());
  if (!filled) return db_fail(DbError::message("system random generator failed: " + filled.error()));
  return hex_lower(std::span<const uint8_t>(bytes));
}

DbResult<void> set_change_source(sqlite3* connection, std::string_view source,
                                 std::optional<std::string_view> batch_id) {
  auto done = execute(connection, "UPDATE app_context SET source = ?1, batch_id = ?2 WHERE id = 1",
                      {source, batch_id ? SqlValue(*batch_id) : SqlValue(nullptr)});
  if (!done) return db_fail(done.error());
  return {};
}

DbResult<void> reset_change_source(sqlite3* connection) {
  auto done =
      execute(connection, "UPDATE app_context SET source = 'system', batch_id = NULL WHERE id = 1");
  if (!done) return db_fail(done.error());
  return {};
}

void rollback_if_open(sqlite3* connection) {
  // SQLite may already have rolled back by itself after an error; autocommit is then on again and
  // a second ROLLBACK would fail.
  if (connection != nullptr && sqlite3_get_autocommit(connection) == 0) {
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

DbResult<WriteBatch> WriteBatch::begin(Db& db, ChangeSource source) {
  return begin_with_source_text(db, change_source_text(effective_source(db, source)));
}

DbResult<WriteBatch> WriteBatch::begin_with_source_text(Db& db, std::string_view source) {
  sqlite3* connection = db.connection();
  auto begun = exec_script(connection, "BEGIN DEFERRED");
  if (!begun) return db_fail(begun.error());
  auto id = new_batch_id();
  if (!id) {
    // No WriteBatch exists yet, so no destructor would undo the BEGIN.
    rollback_if_open(connection);
    return db_fail(id.error());
  }
  WriteBatch batch(connection, std::move(*id));
  auto set = set_change_source(connection, source, batch.batch_id_);
  if (!set) return db_fail(set.error());  // batch rolls back when dropped
  return batch;
}

WriteBatch::WriteBatch(WriteBatch&& other) noexcept
    : connection_(other.connection_), batch_id_(std::move(other.batch_id_)), open_(other.open_) {
  // Otherwise the moved-from object's destructor would roll back the transaction its successor now
  // owns.
  other.open_ = false;
}

WriteBatch::~WriteBatch() { rollback(); }

void WriteBatch::rollback() {
  if (open_) rollback_if_open(connection_);
  // Makes a repeated call harmless, even if the connection has since begun another transaction.
  open_ = false;
}

DbResult<int64_t> WriteBatch::seal() {
  auto sealed = seal_change_log(connection_);
  if (!sealed) rollback();
  return sealed;
}

DbResult<void> WriteBatch::reset_and_commit() {
  // Has to follow the seal, which puts back the source it found.
  auto reset = reset_change_source(connection_);
  if (!reset) {
    rollback();
    return reset;
  }
  auto committed = exec_script(connection_, "COMMIT");
  if (!committed) {
    // A failed COMMIT, for example on a busy database, can leave the transaction open.
    rollback();
    return committed;
  }
  open_ = false;
  return {};
}

DbResult<void> WriteBatch::commit() {
  auto sealed = seal();
  if (!sealed) return db_fail(sealed.error());
  return reset_and_commit();
}

}  // namespace orrimel
