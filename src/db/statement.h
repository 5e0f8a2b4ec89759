// Prepared statements with bound values: the one way the store and every
// writer run SQL. A statement's SQL is a constant; every value is bound.
//
//   auto st = Statement::prepare(db.connection(), "SELECT name FROM labels WHERE id = ?1");
//   if (!st) return db_fail(st.error());
//   st->bind_all({id});
//   auto row = st->step();            // DbResult<bool>: true while a row is ready
//   if (row && *row) name = st->column_text(0);
//
// For one-shot statements use execute / query_int64 / query_optional_text.
// Failures carry the engine's own English text (DbErrorKind::Sqlite).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "db/error.h"
#include "db/key.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orrimel {

// One value to bind: NULL, a 64-bit integer or a text (UTF-8 bytes). A text
// value refers to the caller's bytes, which must outlive the bind call.
class SqlValue {
 public:
  enum class Type { Null, Integer, Text };

  SqlValue(std::nullptr_t) {}
  SqlValue(std::nullopt_t) {}
  SqlValue(int v) : type_(Type::Integer), integer_(v) {}
  SqlValue(long v) : type_(Type::Integer), integer_(v) {}
  SqlValue(long long v) : type_(Type::Integer), integer_(static_cast<int64_t>(v)) {}
  SqlValue(std::string_view v) : type_(Type::Text), text_(v) {}
  SqlValue(const std::string& v) : type_(Type::Text), text_(v) {}
  SqlValue(const char* v) : type_(Type::Text), text_(v) {}
  SqlValue(const std::optional<std::string>& v) {
    if (v) type_ = Type::Text, text_ = *v;
  }
  SqlValue(const std::optional<int64_t>& v) {
    if (v) type_ = Type::Integer, integer_ = *v;
  }

  Type type() const { return type_; }
  int64_t integer() const { return integer_; }
  std::string_view text() const { return text_; }

 private:
  Type type_ = Type::Null;
  int64_t integer_ = 0;
  std::string_view text_;
};

class Statement {
 public:
  // Prepares exactly one statement. Empty SQL, several statements and SQL
  // the engine rejects each fail with their texts.
  static DbResult<Statement> prepare(sqlite3* connection, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds one value at a 1-based index. A failure is kept and returned by
  // the next step() or run().
  void bind(int index, const SqlValue& value);
  // Binds ?1.. in order; the count must match the statement's parameters.
  void bind_all(std::initializer_list<SqlValue> values);

  // Advances: true when a row is ready, false when done.
  DbResult<bool> step();
  // Runs a statement for its effect: fails when it returns rows; answers
  // the number of rows changed.
  DbResult<int64_t> run();
  // Back to the start, bindings kept; a kept bind failure is cleared.
  void reset();

  bool column_is_null(int index) const;
  int64_t column_int64(int index) const;
  // The column's bytes (empty for NULL); valid until the next step/reset.
  std::string_view column_view(int index) const;
  std::string column_text(int index) const { return std::string(column_view(index)); }
  std::optional<std::string> column_optional_text(int index) const;
  std::optional<int64_t> column_optional_int64(int index) const;
  int column_count() const;

  sqlite3_stmt* handle() const { return statement_; }

 private:
  Statement(sqlite3* connection, sqlite3_stmt* statement)
      : connection_(connection), statement_(statement) {}
  sqlite3* connection_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  std::optional<DbError> bind_error_;
};

// The error the connection reports now: the engine's message, or "Error
// code N: description" when it gives none.
DbError sqlite_error(sqlite3* connection);
DbError sqlite_error_code(int code);

// Runs one or more statements without values (schema scripts, pragmas).
DbResult<void> exec_script(sqlite3* connection, std::string_view sql);

// Prepares one statement and binds ?1.. in order.
DbResult<Statement> prepare_bound(sqlite3* connection, std::string_view sql,
                                  std::initializer_list<SqlValue> values);

// Runs one statement for its effect; answers the number of rows changed.
DbResult<int64_t> execute(sqlite3* connection, std::string_view sql,
                          std::initializer_list<SqlValue> values = {});

// A single-row query of one integer column: no row fails with "Query
// returned no rows", several with "Query returned more than one row".
DbResult<int64_t> query_int64(sqlite3* connection, std::string_view sql,
                              std::initializer_list<SqlValue> values = {});
// The first column of the first row as text; none when there is no row or
// the value is NULL.
DbResult<std::optional<std::string>> query_optional_text(
    sqlite3* connection, std::string_view sql, std::initializer_list<SqlValue> values = {});

// Runs a statement that carries key material (PRAGMA key, ATTACH ... KEY,
// PRAGMA rekey). A failure reports only the engine's message, never the
// statement's text; the statement text is wiped when this returns.
DbResult<void> exec_with_key_material(sqlite3* connection, SecretText& sql);

}  // namespace orrimel
