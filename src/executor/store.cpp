/*
 * Reads executor lists, their clients and their log from the database, and list passwords from the
 * secret store, then shapes some of it into display text. Label ids choose the clients:
 * load_list_clients returns the raw columns and list_client_rows trims and joins them without
 * touching the database. log_executor_list_event appends the rows that last_written_log_entry
 * later searches. No state is kept between calls, and the first failing step ends a function with
 * its error, so a caller gets a whole result or none.
 */
#include "executor/store.h"

#include <unicode/utf8.h>

#include "base/text.h"
#include "base/wipe.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/settings.h"
#include "db/statement.h"
#include "records/executor_labels.h"
#include "vault/keychain.h"

namespace orrimel {

namespace {

// Decimal ids with commas and no spaces: {3, 7} gives "3,7" and an empty vector gives "". The text
// serves both as the stored setting and, inside brackets, as a JSON array, so a change of
// separator would affect both.
std::string join_ids(const std::vector<int64_t>& ids) {
  std::string joined;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) joined += ',';
    joined += std::to_string(ids[i]);
  }
  return joined;
}

bool is_utf8(const std::vector<uint8_t>& bytes) {
  const int32_t length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past the sequence it reads, which is why the loop has no step of its own,
    // and sets c below zero for an ill-formed one. Empty input and embedded NULs pass.
    U8_NEXT(bytes.data(), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::string list_password_account(int64_t list_id) { return "executor-file-" + std::to_string(list_id); }

DbResult<std::vector<int64_t>> load_executor_label_ids(Db& db) {
  auto stored = stored_executor_label_ids(db);
  if (!stored) return db_fail(std::move(stored.error()));
  auto effective = effective_executor_label_ids(db);
  if (!effective) return db_fail(std::move(effective.error()));
  // With nothing stored and nothing effective there is no write, so the setting stays absent
  // instead of becoming an empty text.
  if (!stored->has_value() && effective->empty()) return std::move(*effective);
  // Writes only on a difference, so repeated loads cause no further changes. Stored 4,9 with only
  // 4 effective writes "4"; a stored empty set with nothing effective is equal and is left alone.
  if (!stored->has_value() || **stored != *effective) {
    auto written = put_setting(db, ChangeSource::System, EXECUTOR_LABEL_IDS_KEY, join_ids(*effective));
    if (!written) return db_fail(std::move(written.error()));
  }
  return std::move(*effective);
}

DbResult<std::string> read_text_setting(Db& db, std::string_view key) {
  auto value = get_setting(db, key);
  if (!value) return db_fail(std::move(value.error()));
  // Absent and stored-as-empty look the same to the caller from here on.
  return value->value_or("");
}

DbResult<std::vector<ListClientRow>> load_list_clients(Db& db, const std::vector<int64_t>& label_ids) {
  // All ids travel as one bound JSON array that json_each expands, so the SQL stays the same for
  // any number of labels. {3, 7} binds "[3,7]"; no labels bind "[]", which matches no client.
  std::string ids = "[" + join_ids(label_ids) + "]";
  // EXISTS keeps a client with several of the labels to one row, where a join would repeat it. IS
  // NOT also keeps clients whose source is NULL; with <> the comparison would be NULL and drop
  // them. The final c.id gives clients of the same name a fixed order.
  auto statement = prepare_bound(db.connection(),
                                 "SELECT coalesce(c.first_name, ''), coalesce(c.last_name, ''), "
                                 "coalesce(c.mobile, ''), coalesce(c.other_phone, ''), "
                                 // The primary address (one at most), else the lowest id.
                                 "coalesce((SELECT e.email FROM contact_emails e WHERE e.contact_id = c.id "
                                 "AND e.is_primary = 1), (SELECT e.email FROM contact_emails e "
                                 "WHERE e.contact_id = c.id ORDER BY e.id LIMIT 1), '') "
                                 "FROM contacts c "
                                 "WHERE c.deleted_at IS NULL AND c.source IS NOT 'sample' "
                                 "AND EXISTS (SELECT 1 FROM contact_labels l WHERE l.contact_id = c.id "
                                 "AND l.label_id IN (SELECT value FROM json_each(?1))) "
                                 "ORDER BY lower(coalesce(c.last_name, '')), lower(coalesce(c.first_name, '')), c.id",
                                 {ids});
  if (!statement) return db_fail(std::move(statement.error()));
  std::vector<ListClientRow> rows;
  for (;;) {
    auto stepped = statement->step();
    if (!stepped) return db_fail(std::move(stepped.error()));
    if (!*stepped) break;
    ListClientRow row;
    // The positions follow the SELECT list, and list_client_rows reads them by number, so a
    // reordered column must be changed in both places.
    for (int i = 0; i < 5; ++i) row[i] = statement->column_text(i);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ListClient> list_client_rows(const std::vector<ListClientRow>& rows) {
  std::vector<ListClient> clients;
  clients.reserve(rows.size());
  for (const ListClientRow& row : rows) {
    ListClient client;
    // The outer trim removes the joining space when one part is empty: "" and "Lee" make " Lee",
    // then "Lee". Two blank parts leave "", which the next line replaces.
    client.name = trim_white_space(trim_white_space(row[0]) + " " + trim_white_space(row[1]));
    if (client.name.empty()) client.name = "(no name)";
    const std::string mobile = trim_white_space(row[2]);
    const std::string other = trim_white_space(row[3]);
    client.phone = mobile;
    // The line feed goes in only between two numbers, so a client with just the other phone gets
    // no blank first line.
    if (!other.empty()) client.phone += (mobile.empty() ? "" : "\n") + other;
    client.email = trim_white_space(row[4]);
    clients.push_back(std::move(client));
  }
  return clients;
}

DbResult<std::vector<ExecutorList>> load_executor_lists(Db& db) {
  std::vector<ExecutorList> lists;
  {
    auto statement = Statement::prepare(db.connection(), "SELECT id, folder FROM executor_lists ORDER BY id");
    if (!statement) return db_fail(std::move(statement.error()));
    for (;;) {
      auto stepped = statement->step();
      if (!stepped) return db_fail(std::move(stepped.error()));
      if (!*stepped) break;
      lists.push_back({statement->column_int64(0), statement->column_optional_text(1), {}});
    }
  }
  // Ids ascend across all lists together, so appending each executor to its own list keeps that
  // list ascending too.
  auto statement = Statement::prepare(db.connection(), "SELECT list_id, id, name FROM executors ORDER BY id");
  if (!statement) return db_fail(std::move(statement.error()));
  for (;;) {
    auto stepped = statement->step();
    if (!stepped) return db_fail(std::move(stepped.error()));
    if (!*stepped) break;
    const int64_t list_id = statement->column_int64(0);
    // A linear search per executor. One whose list_id matches no loaded list is left out without
    // an error.
    for (ExecutorList& list : lists) {
      if (list.id == list_id) {
        list.executors.push_back({statement->column_int64(1), statement->column_text(2)});
        break;
      }
    }
  }
  return lists;
}

std::expected<std::optional<std::string>, VaultError> read_list_password(SecretStore& store, int64_t list_id) {
  auto value = keychain_get_password(store, list_password_account(list_id));
  if (!value) {
    if (value.error() == SECRET_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected(VaultError::keychain(keychain_status_text(store, value.error())));
  }
  // The bytes are checked before they become text. Both ways out wipe the buffer first, because
  // freeing a vector does not clear its memory; the returned string is the caller's to look after.
  if (!is_utf8(*value)) {
    wipe_bytes(value->data(), value->size());
    return std::unexpected(VaultError::key_damaged());
  }
  std::string password(value->begin(), value->end());
  wipe_bytes(value->data(), value->size());
  return std::optional<std::string>(std::move(password));
}

std::string contact_list_file_name(std::string_view therapist_name) {
  std::string name = trim_white_space(therapist_name);
  // Replacing single bytes is sound in UTF-8, since the bytes of a multi-byte character are all
  // 0x80 or above and cannot equal one of these. "A/B" becomes "A-B".
  for (char& c : name) {
    if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '-';
  }
  if (name.empty()) return "Orrimel contact list.pdf";
  return name + " \u2013 Orrimel contact list.pdf";
}

std::string join_names(const std::vector<Executor>& executors) {
  const size_t n = executors.size();
  if (n == 0) return "";
  if (n == 1) return executors[0].name;
  std::string joined;
  // Stops before the last name, which is joined by " and " instead. For A, B and C the loop builds
  // "A, B".
  for (size_t i = 0; i + 1 < n; ++i) {
    if (i) joined += ", ";
    joined += executors[i].name;
  }
  return joined + " and " + executors[n - 1].name;
}

DbResult<void> log_executor_list_event(Db& db, const ExecutorList& list, std::string_view event,
                                       std::optional<int64_t> clients, std::string_view file) {
  // The row stores the names as text, so later renames or deletions do not alter what the log
  // says. The insert sets no time; the table supplies it.
  const std::string names = join_names(list.executors);
  return write_batch(db, ChangeSource::System, [&](Db& db) -> DbResult<void> {
    auto inserted = execute(db.connection(),
                            "INSERT INTO executor_list_log (list_id, executors, event, clients, file) "
                            "VALUES (?1, ?2, ?3, ?4, ?5)",
                            {list.id, names, event, clients, file});
    if (!inserted) return db_fail(std::move(inserted.error()));
    return {};
  });
}

DbResult<std::optional<WrittenEntry>> last_written_log_entry(Db& db, int64_t list_id) {
  // Rows of another event are passed over, and the id decides between two rows with the same time.
  auto statement = prepare_bound(db.connection(),
                                 "SELECT at, clients FROM executor_list_log "
                                 "WHERE list_id = ?1 AND event = 'written' ORDER BY at DESC, id DESC LIMIT 1",
                                 {list_id});
  if (!statement) return db_fail(std::move(statement.error()));
  auto stepped = statement->step();
  if (!stepped) return db_fail(std::move(stepped.error()));
  if (!*stepped) return std::optional<WrittenEntry>();
  return std::optional<WrittenEntry>(WrittenEntry{statement->column_text(0), statement->column_optional_int64(1)});
}

}  // namespace orrimel
