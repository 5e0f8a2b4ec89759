/*
 * Deletes client records for good and empties the change-log entries that held their content.
 * Within a WriteBatch the rows are deleted, the audit triggers log them, the batch is sealed, and
 * blank_erased_rows reads that batch's delete entries to learn what went, cascaded rows included.
 * The checkpoint follows the commit because SQLite can't checkpoint inside a write transaction.
 * reapply_erasures takes the same path for a list of recorded rows and also handles rows that are
 * already gone.
 */
#include "db/erasure.h"

#include <algorithm>
#include <array>

#include "db/batch.h"
#include "db/db.h"
#include "db/schema.h"
#include "db/statement.h"

namespace orrimel {

namespace {

struct EraseStatement {
  std::string_view table;
  std::string_view sql;
};

// A table name can't be a bound parameter, so each erasable table has its whole statement here,
// and the caller's text is only compared, never put into SQL. Keep the names in step with
// ERASABLE_TABLES in the header.
constexpr std::array<EraseStatement, 5> ERASE_BY_ID = {{
    {"contacts", "DELETE FROM contacts WHERE id = ?1"},
    {"sessions", "DELETE FROM sessions WHERE id = ?1"},
    {"notes", "DELETE FROM notes WHERE id = ?1"},
    {"timeline", "DELETE FROM timeline WHERE id = ?1"},
    {"intake_submissions", "DELETE FROM intake_submissions WHERE id = ?1"},
}};

// Sessions whose only attendee is this client (live or in the bin).
constexpr std::string_view DELETE_SOLO_SESSIONS =
    "DELETE FROM sessions WHERE id IN (SELECT session_id FROM session_attendees "
    "GROUP BY session_id HAVING count(*) = 1 AND max(contact_id) = ?1)";

// The client's notes in the sessions that stay lose their client.
constexpr std::string_view DETACH_SESSION_NOTES =
    "UPDATE notes SET contact_id = NULL WHERE contact_id = ?1 AND session_id IS NOT NULL";

// Matches the row's entries from every batch, not just the deleting one, because earlier inserts
// and updates hold its content too.
constexpr std::string_view BLANK_ROW_ENTRIES =
    "UPDATE change_log SET before = NULL, after = NULL, erased = 1 "
    "WHERE table_name = ?1 AND row_id = ?2";

DbResult<void> run(sqlite3* c, std::string_view sql, std::initializer_list<SqlValue> values) {
  auto done = execute(c, sql, values);
  if (!done) return db_fail(done.error());
  return {};
}

DbResult<void> checkpoint(sqlite3* c) { return exec_script(c, "PRAGMA wal_checkpoint(TRUNCATE)"); }

}  // namespace

DbResult<int64_t> blank_erased_rows(sqlite3* connection, std::string_view batch_id) {
  // The trigger change_log_no_update aborts unless the source is 'seal' or 'erasure', so the
  // source is switched for the updates below and the one found here is put back at the end.
  auto kept = query_optional_text(connection, "SELECT source FROM app_context WHERE id = 1");
  if (!kept) return db_fail(kept.error());
  if (auto set = run(connection, "UPDATE app_context SET source = 'erasure' WHERE id = 1", {});
      !set) {
    return db_fail(set.error());
  }
  // The list is read to its end and the statement closed before the loop below updates change_log,
  // the table being read. DISTINCT lets a row with several delete entries count once.
  std::vector<Erasure> removed;
  {
    auto select = prepare_bound(connection,
                                "SELECT DISTINCT table_name, row_id FROM change_log "
                                "WHERE batch_id = ?1 AND action = 'delete'",
                                {batch_id});
    if (!select) return db_fail(select.error());
    for (;;) {
      auto more = select->step();
      if (!more) return db_fail(more.error());
      if (!*more) break;
      removed.push_back({select->column_text(0), select->column_int64(1)});
    }
  }
  for (const auto& row : removed) {
    if (auto blanked = run(connection, BLANK_ROW_ENTRIES, {row.table_name, row.row_id}); !blanked) {
      return db_fail(blanked.error());
    }
    if (auto recorded = run(connection,
                            "INSERT INTO erasures (table_name, row_id) VALUES (?1, ?2)",
                            {row.table_name, row.row_id});
        !recorded) {
      return db_fail(recorded.error());
    }
  }
  if (auto back = run(connection, "UPDATE app_context SET source = ?1 WHERE id = 1", {*kept});
      !back) {
    return db_fail(back.error());
  }
  return static_cast<int64_t>(removed.size());
}

DbResult<int64_t> erase_record(Db& db, std::string_view table, int64_t id,
                               std::string_view source) {
  auto statement = std::find_if(ERASE_BY_ID.begin(), ERASE_BY_ID.end(),
                                [&](const EraseStatement& e) { return e.table == table; });
  if (statement == ERASE_BY_ID.end()) return db_fail(DbError::cant_erase(std::string(table)));

  auto batch = WriteBatch::begin_with_source_text(db, source);
  if (!batch) return db_fail(batch.error());
  sqlite3* c = db.connection();
  // Both steps must precede the client's own delete, since session_attendees rows cascade away
  // with the client. With attendees {3} in session 5 and {3, 9} in session 6, erasing client 3
  // deletes session 5 (count 1, max 3) and keeps session 6.
  if (statement->table == "contacts") {
    if (auto solo = run(c, DELETE_SOLO_SESSIONS, {id}); !solo) return db_fail(solo.error());
    // Notes still carrying the client's id would cascade away with it. Only notes with a session
    // are detached: a live note with neither session nor contact would break the CHECK on notes.
    if (auto detach = run(c, DETACH_SESSION_NOTES, {id}); !detach) return db_fail(detach.error());
  }
  if (auto deleted = run(c, statement->sql, {id}); !deleted) return db_fail(deleted.error());
  auto sealed = batch->seal();
  if (!sealed) return db_fail(sealed.error());
  auto blanked = blank_erased_rows(c, batch->batch_id());
  if (!blanked) return db_fail(blanked.error());
  auto committed = batch->reset_and_commit();
  if (!committed) return db_fail(committed.error());
  auto checkpointed = checkpoint(c);
  if (!checkpointed) return db_fail(checkpointed.error());
  return *blanked;
}

DbResult<std::vector<Erasure>> list_erasures(Db& db) {
  auto select = Statement::prepare(db.connection(),
                                   "SELECT table_name, row_id FROM erasures ORDER BY id");
  if (!select) return db_fail(select.error());
  std::vector<Erasure> out;
  for (;;) {
    auto more = select->step();
    if (!more) return db_fail(more.error());
    if (!*more) break;
    out.push_back({select->column_text(0), select->column_int64(1)});
  }
  return out;
}

DbResult<int64_t> reapply_erasures(Db& db, const std::vector<Erasure>& erasures) {
  auto recorded = list_erasures(db);
  if (!recorded) return db_fail(recorded.error());

  // (index into AUDITED_TABLES, row id) of each item to apply.
  std::vector<std::pair<size_t, int64_t>> items;
  for (const auto& e : erasures) {
    auto table = std::find(AUDITED_TABLES.begin(), AUDITED_TABLES.end(), e.table_name);
    if (table == AUDITED_TABLES.end()) continue;
    // Skipping what is recorded here makes a second run with the same list answer 0 without
    // opening a batch.
    if (std::find(recorded->begin(), recorded->end(), e) != recorded->end()) continue;
    items.emplace_back(static_cast<size_t>(table - AUDITED_TABLES.begin()), e.row_id);
  }
  if (items.empty()) return 0;

  auto batch = WriteBatch::begin_with_source_text(db, "erasure");
  if (!batch) return db_fail(batch.error());
  sqlite3* c = db.connection();
  for (const auto& [table, row_id] : items) {
    std::string_view name = AUDITED_TABLES[table];
    if (name == "contacts") {
      // As erase_record does: otherwise the cascade would delete this
      // client's notes in sessions shared with other clients.
      if (auto detach = run(c, DETACH_SESSION_NOTES, {row_id}); !detach) {
        return db_fail(detach.error());
      }
    }
    // The table name comes from the constant table above.
    std::string sql = "DELETE FROM " + std::string(name) + " WHERE rowid = ?1";
    // The audit triggers log rowid as row_id, and rowid also exists in tables without an id
    // column, such as contact_labels.
    if (auto deleted = run(c, sql, {row_id}); !deleted) return db_fail(deleted.error());
  }
  auto sealed = batch->seal();
  if (!sealed) return db_fail(sealed.error());
  auto blanked = blank_erased_rows(c, batch->batch_id());
  if (!blanked) return db_fail(blanked.error());
  // Rows that were already gone have no delete entry in this batch, so blank_erased_rows missed
  // them, yet older entries may still hold their content. It also put back the source it found, so
  // 'erasure' is set again for these updates.
  if (auto set = run(c, "UPDATE app_context SET source = 'erasure' WHERE id = 1", {}); !set) {
    return db_fail(set.error());
  }
  for (const auto& [table, row_id] : items) {
    std::string_view name = AUDITED_TABLES[table];
    if (auto blank = run(c, "UPDATE change_log SET before = NULL, after = NULL, erased = 1 "
                            "WHERE table_name = ?1 AND row_id = ?2 AND erased = 0",
                         {name, row_id});
        !blank) {
      return db_fail(blank.error());
    }
    // Rows deleted in this batch are already recorded by blank_erased_rows; NOT EXISTS keeps them,
    // and duplicates in the given list, from being recorded twice.
    if (auto record = run(c, "INSERT INTO erasures (table_name, row_id) SELECT ?1, ?2 "
                             "WHERE NOT EXISTS (SELECT 1 FROM erasures "
                             "WHERE table_name = ?1 AND row_id = ?2)",
                          {name, row_id});
        !record) {
      return db_fail(record.error());
    }
  }
  auto committed = batch->reset_and_commit();
  if (!committed) return db_fail(committed.error());
  auto checkpointed = checkpoint(c);
  if (!checkpointed) return db_fail(checkpointed.error());
  // Counts items, not deleted rows: an item whose row was already gone is included.
  return static_cast<int64_t>(items.size());
}

}  // namespace orrimel
