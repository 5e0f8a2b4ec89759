// Small pieces every record writer shares: the SQL time expression,
// row_exists, the typed write batch, constraint detection and the row and
// statement runners.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/error.h"
#include "db/statement.h"

namespace orrimel {

class Db;

// The current time as the schema stores it (UTC, milliseconds, "Z").
#define ORRIMEL_SQL_NOW "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"

// Whether `query` (one integer parameter ?1) yields a row for `value`. A
// database error is returned unchanged.
DbResult<bool> row_exists(Db& db, std::string_view query, int64_t value);

// Runs `body` in one write batch with the change source typed (written as
// sample while the Db's sample flag is set).
template <typename F>
auto typed_batch(Db& db, F&& body) {
  return write_batch(db, ChangeSource::Typed, std::forward<F>(body));
}

// True when the connection's most recent failure was a constraint failure
// of any kind. Ask right after the failing statement.
bool last_failure_is_constraint(Db& db);

// Steps a prepared statement to its end, calling `row` for every row.
template <typename F>
DbResult<void> for_each_row(Statement& statement, F&& row) {
  for (;;) {
    auto stepped = statement.step();
    if (!stepped) return db_fail(std::move(stepped.error()));
    if (!*stepped) return {};
    row(statement);
  }
}

// Prepares `sql`, binds `id` to ?1 and calls `row` for every row.
template <typename F>
DbResult<void> read_rows(Db& db, std::string_view sql, int64_t id, F&& row) {
  auto statement = Statement::prepare(db.connection(), sql);
  if (!statement) return db_fail(std::move(statement.error()));
  statement->bind(1, id);
  return for_each_row(*statement, std::forward<F>(row));
}

// Runs one statement for its effect, ignoring how many rows it changed.
inline DbResult<void> run_statement(Db& db, std::string_view sql,
                                    std::initializer_list<SqlValue> values = {}) {
  auto changed = execute(db.connection(), sql, values);
  if (!changed) return db_fail(std::move(changed.error()));
  return {};
}

// A text or JSON null.
inline Json optional_text_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace orrimel
