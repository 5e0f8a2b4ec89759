/*
 * Answers two questions for the record writers: whether a row exists, and whether the last
 * statement broke a constraint.
 */
#include "records/record_store.h"

#include <sqlite3.h>

#include "db/db.h"
#include "db/statement.h"

namespace orrimel {

DbResult<bool> row_exists(Db& db, std::string_view query, int64_t value) {
  auto statement = Statement::prepare(db.connection(), query);
  if (!statement) return db_fail(std::move(statement.error()));
  statement->bind(1, value);
  return statement->step();
}

bool last_failure_is_constraint(Db& db) {
  // The low byte of an extended code is its primary code, so unique and foreign key failures both
  // match.
  return (sqlite3_extended_errcode(db.connection()) & 0xff) == SQLITE_CONSTRAINT;
}

}  // namespace orrimel
