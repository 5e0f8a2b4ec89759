// The store's error kind and the texts that reach the page for each kind.
//
// Every store operation fails with a DbError; a command turns it into its
// error text with db_error_string. Engine texts stay in the engine's
// English; the other kinds are translated when the text is made.
#pragma once
#include <cstdint>
#include <expected>
#include <string>

#include "base/result.h"

namespace orrimel {

enum class DbErrorKind { WrongKey, TooNew, CantErase, BadBackup, Message, Sqlite, Json };

struct DbError {
  DbErrorKind kind = DbErrorKind::Sqlite;
  int64_t schema = 0;  // TooNew: the schema version found
  // CantErase: the table; BadBackup: the reason; Message: the translated
  // text; Sqlite and Json: the engine's or the JSON layer's own text.
  std::string text;

  static DbError wrong_key() { return {DbErrorKind::WrongKey, 0, {}}; }
  static DbError too_new(int64_t version) { return {DbErrorKind::TooNew, version, {}}; }
  static DbError cant_erase(std::string table) {
    return {DbErrorKind::CantErase, 0, std::move(table)};
  }
  static DbError bad_backup(std::string reason) {
    return {DbErrorKind::BadBackup, 0, std::move(reason)};
  }
  static DbError message(std::string translated) {
    return {DbErrorKind::Message, 0, std::move(translated)};
  }
  static DbError sqlite(std::string engine_text) {
    return {DbErrorKind::Sqlite, 0, std::move(engine_text)};
  }
  static DbError json(std::string json_text) { return {DbErrorKind::Json, 0, std::move(json_text)}; }
};

template <typename T>
using DbResult = std::expected<T, DbError>;

inline std::unexpected<DbError> db_fail(DbError e) { return std::unexpected<DbError>(std::move(e)); }

// The user-facing text of an error (translated where the kind is).
std::string db_error_message(const DbError& error);
// The same, consuming the error: what a command answers.
std::string db_error_string(DbError error);

// Converts a store result into a command result (the error's text).
template <typename T>
Result<T> to_result(DbResult<T> r) {
  if (!r) return fail(db_error_string(std::move(r.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace orrimel
