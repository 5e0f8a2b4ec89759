/*
 * Checks executor names and ids against the stored lists, then writes the rows. The checks load
 * the lists afresh and return either a text for the user or the value the next step needs: the
 * trimmed name, or the list concerned. Apart from insert_executor_list, which checks its name
 * itself, the writing functions take their arguments as already checked and run one statement in a
 * typed write batch.
 */
#include "executor/lists.h"

#include <sqlite3.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/messages.h"
#include "base/text.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"

namespace orrimel {

namespace {

// Lower-cases by Unicode rules, so "ÄNNE" and "änne" compare equal. The root locale keeps the
// result independent of the system language; Turkish rules, for one, would turn "I" into a dotless
// "ı".
std::string full_lower(const std::string& text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// `sql` and `values` are captured by reference, which works because the batch runs before this
// call returns.
Result<void> run_batch(Db& db, std::string_view sql, std::initializer_list<SqlValue> values) {
  auto done = write_batch(db, ChangeSource::Typed, [&](Db& db) -> DbResult<void> {
    auto changed = execute(db.connection(), sql, values);
    if (!changed) return db_fail(std::move(changed.error()));
    return {};
  });
  return to_result(std::move(done));
}

}  // namespace

std::string list_password_from_bytes(const std::array<uint8_t, 32>& bytes) {
  std::string password;
  // Sixteen characters plus three dashes.
  password.reserve(19);
  for (size_t i = 0; i < 16; ++i) {
    if (i && i % 4 == 0) password.push_back('-');
    // The mask keeps the low five bits, an index from 0 to 31, so the alphabet needs 32
    // characters. Byte 0xe3 gives index 3. As 256 is a multiple of 32, evenly spread bytes give
    // evenly spread characters. Only the first 16 bytes are used.
    password.push_back(LIST_PASSWORD_ALPHABET[bytes[i] & 0x1f]);
  }
  return password;
}

bool executor_name_taken(const std::vector<ExecutorList>& lists, const std::string& trimmed,
                         std::optional<int64_t> except) {
  const std::string wanted = full_lower(trimmed);
  for (const ExecutorList& list : lists) {
    for (const Executor& executor : list.executors) {
      // Skipping the executor being renamed lets a name change only in case, such as "anna" to
      // "Anna", without clashing with itself.
      if (except && executor.id == *except) continue;
      if (full_lower(trim_white_space(executor.name)) == wanted) return true;
    }
  }
  return false;
}

// Hands back the trimmed name, and that is the form to store. Names are compared across all lists,
// so one person cannot be on two. The text tests come first and need no database.
Result<std::string> check_executor_name(Db& db, const std::string& name, std::optional<int64_t> except) {
  std::string trimmed = trim_white_space(name);
  if (trimmed.empty()) return fail(translate("db.executorName"));
  if (trimmed.find_first_of("/:\\") != std::string::npos) return fail(translate("db.executorNameChars"));
  auto lists = load_executor_lists(db);
  if (!lists) return fail(db_error_message(lists.error()));
  if (executor_name_taken(*lists, trimmed, except)) return fail(translate("db.executorExists"));
  return trimmed;
}

Result<ExecutorList> check_list_exists(Db& db, int64_t list_id) {
  auto lists = load_executor_lists(db);
  if (!lists) return fail(db_error_message(lists.error()));
  for (ExecutorList& list : *lists) {
    if (list.id == list_id) return std::move(list);
  }
  return fail(translate("db.listGone"));
}

// Returns the whole list that holds the executor, not the executor alone.
Result<ExecutorList> check_executor_exists(Db& db, int64_t executor_id) {
  auto lists = load_executor_lists(db);
  if (!lists) return fail(db_error_message(lists.error()));
  for (ExecutorList& list : *lists) {
    for (const Executor& executor : list.executors) {
      // Moving the list out ends both loops at once, so the emptied element is not read again.
      if (executor.id == executor_id) return std::move(list);
    }
  }
  return fail(translate("db.executorGone"));
}

Result<int64_t> insert_executor_list(Db& db, const std::string& name) {
  auto trimmed = check_executor_name(db, name, std::nullopt);
  if (!trimmed) return fail(trimmed.error());
  auto id = write_batch(db, ChangeSource::Typed, [&](Db& db) -> DbResult<int64_t> {
    auto list = execute(db.connection(), "INSERT INTO executor_lists DEFAULT VALUES");
    if (!list) return db_fail(std::move(list.error()));
    // Has to be read before the next insert, which would replace it with the executor's own row
    // id.
    const int64_t list_id = sqlite3_last_insert_rowid(db.connection());
    auto executor = execute(db.connection(), "INSERT INTO executors (list_id, name) VALUES (?1, ?2)",
                            {list_id, *trimmed});
    if (!executor) return db_fail(std::move(executor.error()));
    return list_id;
  });
  return to_result(std::move(id));
}

// Stores the name as given, so pass the result of check_executor_name.
Result<void> insert_executor(Db& db, int64_t list_id, const std::string& trimmed_name) {
  return run_batch(db, "INSERT INTO executors (list_id, name) VALUES (?1, ?2)", {list_id, trimmed_name});
}

// The name should come from check_executor_name with this executor's id as the exception.
Result<void> rename_executor_row(Db& db, int64_t executor_id, const std::string& trimmed_name) {
  return run_batch(db,
                   "UPDATE executors SET name = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
                   "WHERE id = ?1",
                   {executor_id, trimmed_name});
}

Result<void> delete_executor_row(Db& db, int64_t executor_id) {
  return run_batch(db, "DELETE FROM executors WHERE id = ?1", {executor_id});
}

// Touches only the database. Removing the list's file needs its folder, so the list has to be
// loaded before its row goes.
Result<void> delete_executor_list_row(Db& db, int64_t list_id) {
  return run_batch(db, "DELETE FROM executor_lists WHERE id = ?1", {list_id});
}

DbResult<std::vector<ExecutorLogEntry>> read_executor_log(Db& db, int64_t limit) {
  auto statement = prepare_bound(db.connection(),
                                 "SELECT id, list_id, executors, at, event, clients, file "
                                 "FROM executor_list_log ORDER BY at DESC, id DESC LIMIT ?1",
                                 {limit});
  if (!statement) return db_fail(std::move(statement.error()));
  std::vector<ExecutorLogEntry> entries;
  for (;;) {
    auto stepped = statement->step();
    if (!stepped) return db_fail(std::move(stepped.error()));
    if (!*stepped) break;
    // Positional: the order has to match both the SELECT above and the fields of ExecutorLogEntry.
    // The list id and the client count may be null.
    entries.push_back({statement->column_int64(0), statement->column_optional_int64(1), statement->column_text(2),
                       statement->column_text(3), statement->column_text(4), statement->column_optional_int64(5),
                       statement->column_text(6)});
  }
  return entries;
}

}  // namespace orrimel
