// The texts of the store's error kinds.
#include <gtest/gtest.h>

#include "db/error.h"

namespace orrimel {
namespace {

// Builds errors through the DbError factories and compares the output of db_error_message and
// db_error_string with the English text, then passes one through to_result to see that the text
// survives the conversion.
TEST(DbErrorText, EveryKindInEnglish) {
  const std::pair<DbError, const char*> cases[] = {
      {DbError::wrong_key(), "The database key is wrong, or the file isn't an Orrimel database."},
      {DbError::too_new(9), "This database was made by a newer version of Orrimel (schema 9)."},
      {DbError::cant_erase("labels"),
       "Can't erase from labels: it isn't a table that holds client records."},
      {DbError::bad_backup("it has no schema"), "This backup failed its check: it has no schema"},
      {DbError::message("Choose between 1 and 60 minutes."), "Choose between 1 and 60 minutes."},
      {DbError::sqlite("database is locked"), "database is locked"},
      {DbError::json("syntax error"), "syntax error"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(db_error_message(error), text);
    EXPECT_EQ(db_error_string(error), text);
  }
  // The schema number must already be part of the sentence here, because what is compared after
  // the conversion is text, with 12 filled in.
  Result<int> converted = to_result(DbResult<int>(db_fail(DbError::too_new(12))));
  EXPECT_EQ(converted.error(), "This database was made by a newer version of Orrimel (schema 12).");
}

}  // namespace
}  // namespace orrimel
