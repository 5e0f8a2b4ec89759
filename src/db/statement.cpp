/*
 * Wraps SQLite statements so that one object owns the compiled handle, its bound values and the
 * first bind failure. A statement is prepared, bound, then stepped; a failed bind is held back and
 * reported by the next step, so callers check for errors in one place. The one-shot helpers run
 * that same path and finalise the statement when they return. Scripts go straight to sqlite3_exec,
 * and SQL that carries a key has a path of its own that keeps its text out of errors.
 */
#include "db/statement.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cctype>

namespace orrimel {

namespace {

// True when the rest of a SQL text holds only white space and comments.
bool only_space_or_comments(const char* p) {
  while (*p != '\0') {
    // Stray semicolons count as blank, so a tail such as ";; -- end" still passes as a single
    // statement.
    if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p != '\0' && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p != '\0' && !(p[0] == '*' && p[1] == '/')) ++p;
      if (*p != '\0') p += 2;
    } else {
      return false;
    }
  }
  return true;
}

// True when the message contains a run of 16 or more hexadecimal digits that
// also occurs in the secret statement.
bool quotes_hex_run(std::string_view message, std::string_view secret) {
  // The cast matters: isxdigit is undefined for negative values, which bytes of 0x80 and above can
  // be as plain char.
  auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0;
  while (i < message.size()) {
    if (!is_hex(message[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < message.size() && is_hex(message[j])) ++j;
    // Looks up the first 16 digits of the run, so a quotation cut short after them still matches.
    if (j - i >= 16 && secret.find(message.substr(i, 16)) != std::string_view::npos) return true;
    i = j;
  }
  return false;
}

}  // namespace

DbError sqlite_error_code(int code) {
  return DbError::sqlite(fmt::format("Error code {}: {}", code, sqlite3_errstr(code)));
}

DbError sqlite_error(sqlite3* connection) {
  // With no connection there is no message to read, so the answer is the description of
  // SQLITE_ERROR.
  const char* message = connection != nullptr ? sqlite3_errmsg(connection) : nullptr;
  int code = connection != nullptr ? sqlite3_extended_errcode(connection) : SQLITE_ERROR;
  if (message == nullptr || *message == '\0') return sqlite_error_code(code);
  return DbError::sqlite(message);
}

DbResult<Statement> Statement::prepare(sqlite3* connection, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  std::string text(sql);  // NUL-terminated for the tail test
  // The length counts the closing NUL, which spares SQLite a copy of its own. The tail points into
  // text, so it must be tested before this function returns.
  int rc = sqlite3_prepare_v2(connection, text.c_str(), static_cast<int>(text.size() + 1),
                              &statement, &tail);
  if (rc != SQLITE_OK) {
    DbError error = sqlite_error(connection);
    // The offset belongs to the connection's latest error and is negative when that error points
    // at no place in the SQL; the statement's text is added only when there is one.
    int offset = sqlite3_error_offset(connection);
    if (offset >= 0) error.text = fmt::format("{} in {} at offset {}", error.text, text, offset);
    return db_fail(std::move(error));
  }
  // SQLite reports success with a null statement for blank SQL, so this case needs its own test.
  if (statement == nullptr) return db_fail(DbError::sqlite("SQL is empty or comment only"));
  if (tail != nullptr && !only_space_or_comments(tail)) {
    // No Statement owns the handle yet, so it has to be finalised by hand on this path.
    sqlite3_finalize(statement);
    return db_fail(DbError::sqlite("Multiple statements provided"));
  }
  return Statement(connection, statement);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      statement_(other.statement_),
      bind_error_(std::move(other.bind_error_)) {
  // Leaves the source without a handle, so that its destructor doesn't finalise the statement a
  // second time.
  other.statement_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (statement_ != nullptr) sqlite3_finalize(statement_);
    connection_ = other.connection_;
    statement_ = other.statement_;
    bind_error_ = std::move(other.bind_error_);
    other.statement_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (statement_ != nullptr) sqlite3_finalize(statement_);
}

// Keeps the first failure only; later ones don't replace it, so the error reported is the one
// nearest the cause.
void Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  switch (value.type()) {
    case SqlValue::Type::Null:
      rc = sqlite3_bind_null(statement_, index);
      break;
    case SqlValue::Type::Integer:
      rc = sqlite3_bind_int64(statement_, index, value.integer());
      break;
    case SqlValue::Type::Text: {
      auto text = value.text();
      auto nul = text.find('\0');
      // Refuses text with a NUL inside it and gives the position counted from 0: the bytes a, NUL,
      // b report position 1. The parameter keeps what it held before.
      if (nul != std::string_view::npos) {
        if (!bind_error_) {
          bind_error_ = DbError::sqlite(
              fmt::format("nul byte found in provided data at position: {}", nul));
        }
        return;
      }
      // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the caller's text may go away after
      // the call.
      rc = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
      break;
    }
  }
  if (rc != SQLITE_OK && !bind_error_) {
    if (rc == SQLITE_RANGE) {
      bind_error_ = DbError::sqlite(fmt::format("Invalid parameter name: ?{}", index));
    } else {
      bind_error_ = sqlite_error(connection_);
    }
  }
}

void Statement::bind_all(std::initializer_list<SqlValue> values) {
  // SQLite gives the highest parameter index, not the number of uses: "VALUES (?1, ?1)" needs one
  // value. On a wrong count nothing is bound.
  int needed = sqlite3_bind_parameter_count(statement_);
  if (static_cast<int>(values.size()) != needed) {
    if (!bind_error_) {
      bind_error_ = DbError::sqlite(fmt::format(
          "Wrong number of parameters passed to query. Got {}, needed {}", values.size(), needed));
    }
    return;
  }
  int index = 1;
  for (const auto& value : values) bind(index++, value);
}

DbResult<bool> Statement::step() {
  // A kept bind failure stops the statement before SQLite runs it, so no write happens with a
  // parameter missing.
  if (bind_error_) return db_fail(*bind_error_);
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  DbError error = sqlite_error(connection_);
  // The error was copied first; the reset then ends the failed run, so the statement holds nothing
  // open.
  sqlite3_reset(statement_);
  return db_fail(std::move(error));
}

DbResult<int64_t> Statement::run() {
  auto row = step();
  if (!row) return db_fail(row.error());
  if (*row) {
    sqlite3_reset(statement_);
    return db_fail(DbError::sqlite("Execute returned results - did you mean to call query?"));
  }
  // Rows changed by triggers aren't in this count. A statement other than INSERT, UPDATE or DELETE
  // leaves the connection's earlier count standing.
  return static_cast<int64_t>(sqlite3_changes64(connection_));
}

void Statement::reset() {
  sqlite3_reset(statement_);
  // A parameter whose bind failed must be bound again, since step() would now run with its
  // previous value.
  bind_error_.reset();
}

bool Statement::column_is_null(int index) const {
  // Ask this before reading the column's value: SQLite leaves the type undefined once a read has
  // converted it.
  return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(statement_, index); }

std::string_view Statement::column_view(int index) const {
  // The text is fetched before its length, because this call may convert the value and change its
  // byte count.
  const unsigned char* text = sqlite3_column_text(statement_, index);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<size_t>(sqlite3_column_bytes(statement_, index))};
}

std::optional<std::string> Statement::column_optional_text(int index) const {
  if (column_is_null(index)) return std::nullopt;
  return column_text(index);
}

std::optional<int64_t> Statement::column_optional_int64(int index) const {
  if (column_is_null(index)) return std::nullopt;
  return column_int64(index);
}

int Statement::column_count() const { return sqlite3_column_count(statement_); }

DbResult<void> exec_script(sqlite3* connection, std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  // Stops at the first failing statement. Earlier ones stay done unless the caller's transaction
  // is rolled back.
  int rc = sqlite3_exec(connection, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  DbError error = message != nullptr && *message != '\0' ? DbError::sqlite(message)
                                                          : sqlite_error_code(rc);
  sqlite3_free(message);
  return db_fail(std::move(error));
}

DbResult<Statement> prepare_bound(sqlite3* connection, std::string_view sql,
                                  std::initializer_list<SqlValue> values) {
  auto statement = Statement::prepare(connection, sql);
  // A bind failure isn't reported here; the returned statement carries it to its first step.
  if (statement) statement->bind_all(values);
  return statement;
}

DbResult<int64_t> execute(sqlite3* connection, std::string_view sql,
                          std::initializer_list<SqlValue> values) {
  auto statement = prepare_bound(connection, sql, values);
  if (!statement) return db_fail(statement.error());
  return statement->run();
}

DbResult<int64_t> query_int64(sqlite3* connection, std::string_view sql,
                              std::initializer_list<SqlValue> values) {
  auto statement = prepare_bound(connection, sql, values);
  if (!statement) return db_fail(statement.error());
  auto row = statement->step();
  if (!row) return db_fail(row.error());
  if (!*row) return db_fail(DbError::sqlite("Query returned no rows"));
  // Read before the second step, which invalidates the row. A NULL reads as 0.
  int64_t value = statement->column_int64(0);
  auto more = statement->step();
  if (!more) return db_fail(more.error());
  if (*more) return db_fail(DbError::sqlite("Query returned more than one row"));
  return value;
}

DbResult<std::optional<std::string>> query_optional_text(sqlite3* connection,
                                                         std::string_view sql,
                                                         std::initializer_list<SqlValue> values) {
  auto statement = prepare_bound(connection, sql, values);
  if (!statement) return db_fail(statement.error());
  auto row = statement->step();
  if (!row) return db_fail(row.error());
  if (!*row) return std::optional<std::string>();
  return statement->column_optional_text(0);
}

DbResult<void> exec_with_key_material(sqlite3* connection, SecretText& sql) {
  struct WipeOnExit {
    SecretText& text;
    ~WipeOnExit() { text.wipe(); }
  } wipe{sql};
  sqlite3_stmt* statement = nullptr;
  // Statement::prepare isn't used because it copies the SQL into a plain string and may quote it
  // in an error.
  int rc = sqlite3_prepare_v2(connection, sql.str().c_str(), static_cast<int>(sql.str().size()),
                              &statement, nullptr);
  if (rc == SQLITE_OK && statement != nullptr) {
    do {
      rc = sqlite3_step(statement);
    } while (rc == SQLITE_ROW);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) {
    sqlite3_finalize(statement);
    return {};
  }
  // The engine's message only, never the statement's text, which carries
  // the key. A message that quotes a fragment of the key (a syntax error near
  // it) is replaced by the error code's description.
  DbError error = sqlite_error(connection);
  if (quotes_hex_run(error.text, sql.str())) error = sqlite_error_code(sqlite3_extended_errcode(connection));
  sqlite3_finalize(statement);
  return db_fail(std::move(error));
}

}  // namespace orrimel
