/*
 * Turns the stored bin period into an SQLite date modifier, collects the expired ids of the three
 * tables into one list, then passes the listed ids to erase_record one by one. Reading ends before
 * the first erasure, so no query walks a table while its rows are being removed. The list can
 * therefore be out of date by the time an entry is reached, which is why row_still_there asks
 * again just before erasing.
 */
#include "records/bin_purge.h"

#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/erasure.h"
#include "db/settings.h"
#include "db/statement.h"

namespace orrimel {

namespace {

struct PurgedTable {
  std::string_view table;
  std::string_view select_expired;  // ?1: the offset, "-N days"
  std::string_view still_there;
};

// The strftime format gives fixed-width, zero-padded UTC text, so comparing as text compares by
// time. The test is strict: a row exactly at the limit stays.
constexpr PurgedTable PURGED_TABLES[] = {
    {"contacts",
     "SELECT id FROM contacts WHERE deleted_at IS NOT NULL "
     "AND deleted_at < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?1)",
     "SELECT 1 FROM contacts WHERE id = ?1"},
    {"sessions",
     "SELECT id FROM sessions WHERE deleted_at IS NOT NULL "
     "AND deleted_at < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?1)",
     "SELECT 1 FROM sessions WHERE id = ?1"},
    {"notes",
     "SELECT id FROM notes WHERE deleted_at IS NOT NULL "
     "AND deleted_at < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?1)",
     "SELECT 1 FROM notes WHERE id = ?1"},
};

struct Expired {
  // Points into PURGED_TABLES, which lives as long as the program.
  const PurgedTable* table;
  int64_t id;
};

DbResult<bool> row_still_there(Db& db, const PurgedTable& table, int64_t id) {
  auto statement = prepare_bound(db.connection(), table.still_there, {id});
  if (!statement) return db_fail(statement.error());
  return statement->step();
}

}  // namespace

DbResult<int64_t> purge_expired_bin(Db& db) {
  auto days = get_bin_days(db);
  if (!days) return db_fail(days.error());
  // A period of 30 days becomes "-30 days".
  std::string offset = "-" + std::to_string(*days) + " days";

  std::vector<Expired> expired;
  for (const auto& table : PURGED_TABLES) {
    auto statement = prepare_bound(db.connection(), table.select_expired, {offset});
    if (!statement) return db_fail(statement.error());
    while (true) {
      auto row = statement->step();
      if (!row) return db_fail(row.error());
      if (!*row) break;
      expired.push_back({&table, statement->column_int64(0)});
    }
  }

  int64_t erased = 0;
  for (const auto& item : expired) {
    auto there = row_still_there(db, *item.table, item.id);
    if (!there) return db_fail(there.error());
    // Rows already gone are not counted: three listed with one taken along answer 2.
    if (!*there) continue;
    auto done = erase_record(db, item.table->table, item.id, "erasure");
    if (!done) return db_fail(done.error());
    ++erased;
  }
  return erased;
}

}  // namespace orrimel
