/*
 * Makes the text shown for a DbError: some kinds are translated or formatted around the error's
 * details, while Message, Sqlite and Json already carry their finished text.
 */
#include "db/error.h"

#include <fmt/format.h>

#include "base/messages.h"

namespace orrimel {

std::string db_error_message(const DbError& error) {
  switch (error.kind) {
    case DbErrorKind::WrongKey:
      return translate("db.wrongKey");
    case DbErrorKind::TooNew:
      return translate_with("db.tooNew", {{"schema", std::to_string(error.schema)}});
    case DbErrorKind::CantErase:
      return fmt::format("Can't erase from {}: it isn't a table that holds client records.",
                         error.text);
    case DbErrorKind::BadBackup:
      return translate_with("db.badBackup", {{"error", error.text}});
    case DbErrorKind::Message:
    case DbErrorKind::Sqlite:
    case DbErrorKind::Json:
      return error.text;
  }
  return error.text;
}

// Takes the error by value so that a finished text can be moved out instead of copied; the other
// kinds are built by db_error_message.
std::string db_error_string(DbError error) {
  if (error.kind == DbErrorKind::Message || error.kind == DbErrorKind::Sqlite ||
      error.kind == DbErrorKind::Json) {
    return std::move(error.text);
  }
  return db_error_message(error);
}

}  // namespace orrimel
