/*
 * Reads client records into ClientDetails or straight into list JSON, and writes changes back to
 * contacts. The SQL for record fields is generated from CLIENT_FIELDS, so that table's order ties
 * together the selected columns, the positions they are read from and the update chosen for a
 * field. Reads and field changes see only clients whose deleted_at is null; set_client_binned
 * moves a client across that line. The writers run inside typed_batch, with their input cleaned
 * and checked before the batch starts.
 */
#include "records/clients.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/messages.h"
#include "db/db.h"
#include "db/settings.h"
#include "db/statement.h"
#include "records/client_fields.h"
#include "records/executor_labels.h"
#include "records/record_store.h"

namespace orrimel {
namespace {

// "title, first_name, ..., fee_currency", from the constant table.
std::string client_field_columns() {
  std::string columns;
  for (std::string_view field : CLIENT_FIELDS) {
    if (!columns.empty()) columns += ", ";
    columns += field;
  }
  return columns;
}

const std::string& load_client_sql() {
  // Built on the first call and kept. Columns 0 to 18 are the record fields, followed by source at
  // 19, created_at at 20 and updated_at at 21; load_client_details reads by these positions, so a
  // column added in between shifts them.
  static const std::string sql = fmt::format(
      "SELECT {}, source, created_at, updated_at FROM contacts "
      "WHERE id = ?1 AND deleted_at IS NULL",
      client_field_columns());
  return sql;
}

// One update statement per record field; the column name is the table's own
// text. ?1 the value, ?2 the client id.
const std::array<std::string, CLIENT_FIELDS.size()>& update_field_sql() {
  // Built once by calling the lambda on the spot. Entry i belongs to CLIENT_FIELDS[i], so the
  // result of client_field_index selects the statement directly.
  static const auto statements = [] {
    std::array<std::string, CLIENT_FIELDS.size()> sql;
    for (size_t i = 0; i < CLIENT_FIELDS.size(); ++i) {
      // IS NOT treats null as a value that can be compared. With <> a change from null to a text,
      // or back to null, would match no row. The same condition leaves updated_at alone when the
      // value is already stored.
      sql[i] = fmt::format(
          "UPDATE contacts SET {0} = ?1, updated_at = " ORRIMEL_SQL_NOW
          " WHERE id = ?2 AND deleted_at IS NULL AND {0} IS NOT ?1",
          CLIENT_FIELDS[i]);
    }
    return sql;
  }();
  return statements;
}

// Lets write_client_field tell an unchanged value from a client that isn't there.
constexpr const char* LIVE_CLIENT_SQL =
    "SELECT 1 FROM contacts WHERE id = ?1 AND deleted_at IS NULL";

// The list's rows: live clients, their list address (highest is_primary,
// then lowest id), their live sessions' latest start and count, and their
// label ids as group_concat text. lower() folds only A to Z.
constexpr const char* LIST_CLIENTS_SQL = R"(
SELECT c.id, c.first_name, c.last_name, c.pronouns,
  (SELECT e.email FROM contact_emails e WHERE e.contact_id = c.id
    ORDER BY e.is_primary DESC, e.id LIMIT 1),
  s.last_session_at, coalesce(s.session_count, 0),
  (SELECT group_concat(l.label_id) FROM contact_labels l WHERE l.contact_id = c.id),
  c.source IS 'sample'
FROM contacts c
LEFT JOIN (
  SELECT a.contact_id, max(x.starts_at) AS last_session_at, count(*) AS session_count
  FROM session_attendees a JOIN sessions x ON x.id = a.session_id
  WHERE x.deleted_at IS NULL
  GROUP BY a.contact_id) s ON s.contact_id = c.id
WHERE c.deleted_at IS NULL
ORDER BY s.last_session_at IS NULL, s.last_session_at DESC,
  lower(coalesce(c.first_name, '')), lower(coalesce(c.last_name, '')), c.id
)";

}  // namespace

// The contacts row is read first and decides whether to go on, so the related tables are not
// queried for a missing or binned client. A failure in a later read drops the record filled so
// far; callers never get a partial one.
DbResult<ClientDetails> load_client_details(Db& db, int64_t id) {
  ClientDetails details;
  details.id = id;
  {
    auto statement = Statement::prepare(db.connection(), load_client_sql());
    if (!statement) return db_fail(std::move(statement.error()));
    statement->bind(1, id);
    auto stepped = statement->step();
    if (!stepped) return db_fail(std::move(stepped.error()));
    // No row can mean an unknown id or a binned client; the WHERE clause rules out both, so they
    // share one message.
    if (!*stepped) return db_fail(DbError::message(translate("db.clientGoneBin")));
    const int n = static_cast<int>(CLIENT_FIELDS.size());
    for (int i = 0; i < n; ++i) {
      // A null column still gets its entry, with an empty optional, so the field reaches the page
      // as a null member and isn't left out.
      details.fields.emplace(std::string(CLIENT_FIELDS[static_cast<size_t>(i)]),
                             statement->column_optional_text(i));
    }
    details.source = statement->column_optional_text(n);
    details.created_at = statement->column_text(n + 1);
    details.updated_at = statement->column_text(n + 2);
  }
  auto emails = read_rows(
      db,
      "SELECT id, email, is_primary FROM contact_emails WHERE contact_id = ?1 "
      "ORDER BY is_primary DESC, id",
      id, [&](Statement& row) {
        // Only a stored 1 counts as primary.
        details.emails.push_back(
            {row.column_int64(0), row.column_text(1), row.column_int64(2) == 1});
      });
  if (!emails) return db_fail(std::move(emails.error()));
  auto emergency = read_rows(
      db,
      "SELECT id, name, relationship, phone FROM emergency_contacts WHERE contact_id = ?1 "
      "ORDER BY id",
      id, [&](Statement& row) {
        details.emergency_contacts.push_back({row.column_int64(0), row.column_optional_text(1),
                                              row.column_optional_text(2),
                                              row.column_optional_text(3)});
      });
  if (!emergency) return db_fail(std::move(emergency.error()));
  auto channels = read_rows(
      db, "SELECT channel FROM contact_channels WHERE contact_id = ?1 ORDER BY channel", id,
      [&](Statement& row) { details.channels.push_back(row.column_text(0)); });
  if (!channels) return db_fail(std::move(channels.error()));
  auto consents = read_rows(
      db,
      "SELECT document, version_date, agreed_at FROM consents WHERE contact_id = ?1 "
      "ORDER BY agreed_at DESC",
      id, [&](Statement& row) {
        details.consents.push_back(
            {row.column_text(0), row.column_optional_text(1), row.column_text(2)});
      });
  if (!consents) return db_fail(std::move(consents.error()));
  // Unlike the other lists, this query sets no order, so label_ids must not be relied on to be
  // sorted.
  auto labels = read_rows(db, "SELECT label_id FROM contact_labels WHERE contact_id = ?1", id,
                          [&](Statement& row) { details.label_ids.push_back(row.column_int64(0)); });
  if (!labels) return db_fail(std::move(labels.error()));
  return details;
}

void write_client_details(const ClientDetails& details, Json& out) {
  // Replaces whatever the caller's object held before.
  out = Json::object();
  out["id"] = details.id;
  Json fields = Json::object();
  // The map's order applies here, not that of CLIENT_FIELDS: "address_1" comes first and "title"
  // last.
  for (const auto& [name, value] : details.fields) fields[name] = optional_text_json(value);
  out["fields"] = std::move(fields);
  out["source"] = optional_text_json(details.source);
  out["created_at"] = details.created_at;
  out["updated_at"] = details.updated_at;
  // Starting from an array gives [] for a client without emails; the lists built below do the
  // same.
  Json emails = Json::array();
  for (const ClientEmail& e : details.emails) {
    Json item = Json::object();
    item["id"] = e.id;
    item["email"] = e.email;
    item["is_primary"] = e.is_primary;
    emails.push_back(std::move(item));
  }
  out["emails"] = std::move(emails);
  Json emergency = Json::array();
  for (const EmergencyContact& e : details.emergency_contacts) {
    Json item = Json::object();
    item["id"] = e.id;
    item["name"] = optional_text_json(e.name);
    item["relationship"] = optional_text_json(e.relationship);
    item["phone"] = optional_text_json(e.phone);
    emergency.push_back(std::move(item));
  }
  out["emergency_contacts"] = std::move(emergency);
  out["channels"] = details.channels;
  Json consents = Json::array();
  for (const Consent& c : details.consents) {
    Json item = Json::object();
    item["document"] = c.document;
    item["version_date"] = optional_text_json(c.version_date);
    item["agreed_at"] = c.agreed_at;
    consents.push_back(std::move(item));
  }
  out["consents"] = std::move(consents);
  out["label_ids"] = details.label_ids;
}

DbResult<Json> list_clients(Db& db) {
  // Sessions are grouped by client before the join, so a client with three live sessions is one
  // row with a count of 3, not three rows. The left join keeps clients with no session: their
  // count becomes 0, their last date stays null, and the first ORDER BY term puts them after the
  // clients who have one.
  auto statement = Statement::prepare(db.connection(), LIST_CLIENTS_SQL);
  if (!statement) return db_fail(std::move(statement.error()));
  Json rows = Json::array();
  auto read = for_each_row(*statement, [&](Statement& row) {
    Json item = Json::object();
    item["id"] = row.column_int64(0);
    item["first_name"] = optional_text_json(row.column_optional_text(1));
    item["last_name"] = optional_text_json(row.column_optional_text(2));
    item["pronouns"] = optional_text_json(row.column_optional_text(3));
    item["email"] = optional_text_json(row.column_optional_text(4));
    item["last_session_at"] = optional_text_json(row.column_optional_text(5));
    item["session_count"] = row.column_int64(6);
    // Labels 3 and 7 arrive as one text, "3,7" or "7,3", since group_concat is given no order.
    item["label_ids"] = parse_concat_ids(row.column_view(7));
    // The query compares source with IS, so a null source gives 0 and not null.
    item["sample"] = row.column_int64(8) != 0;
    rows.push_back(std::move(item));
  });
  if (!read) return db_fail(std::move(read.error()));
  return rows;
}

// Both names may be missing. Such a row holds only defaults, and discard_blank_clients can remove
// it later if nothing is added. The settings are read before the batch, so a failure there leaves
// no row behind.
DbResult<int64_t> insert_client(Db& db, const std::optional<std::string>& first_name,
                                const std::optional<std::string>& last_name) {
  const auto first = clean_text(first_name);
  const auto last = clean_text(last_name);
  auto stored_fee = get_setting(db, "default_fee");
  if (!stored_fee) return db_fail(std::move(stored_fee.error()));
  // There are two layers to unwrap: the result of the read, then whether a fee is stored at all.
  // "80" stands in only when none is stored; a failed read has already returned.
  const auto fee = clean_text(stored_fee->has_value() ? **stored_fee : std::string("80"));
  auto currency = get_default_currency(db);
  if (!currency) return db_fail(std::move(currency.error()));
  return typed_batch(db, [&](Db& db) -> DbResult<int64_t> {
    auto inserted = execute(db.connection(),
                            "INSERT INTO contacts (first_name, last_name, default_fee, "
                            "fee_currency, source) VALUES (?1, ?2, ?3, ?4, 'typed')",
                            {first, last, fee, *currency});
    if (!inserted) return db_fail(std::move(inserted.error()));
    // Must follow the insert directly on the same connection, because another insert there would
    // replace the id.
    return static_cast<int64_t>(sqlite3_last_insert_rowid(db.connection()));
  });
}

// The name is resolved and a currency checked before the batch opens, so refused input never
// reaches the database. The page's field name only picks an index; the SQL that runs is already
// built.
DbResult<void> write_client_field(Db& db, int64_t id, const std::string& field,
                                  const std::optional<std::string>& value) {
  const auto index = client_field_index(field);
  if (!index) return db_fail(DbError::message(field + " isn't a client field."));
  const auto cleaned = clean_text(value);
  // A currency that cleans to none skips the check, so the field can be cleared.
  if (CLIENT_FIELDS[*index] == "fee_currency" && cleaned && !is_currency_code(*cleaned)) {
    return db_fail(DbError::message(translate("db.badCurrency")));
  }
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    auto changed = execute(db.connection(), update_field_sql()[*index], {cleaned, id});
    if (!changed) return db_fail(std::move(changed.error()));
    // Zero changed rows has two meanings. Setting city to "Leeds" when it is already "Leeds"
    // changes nothing, finds the live row below and succeeds; for a binned client the same zero
    // leads to "db.clientGone".
    if (*changed > 0) return {};
    auto live = row_exists(db, LIVE_CLIENT_SQL, id);
    if (!live) return db_fail(std::move(live.error()));
    if (!*live) return db_fail(DbError::message(translate("db.clientGone")));
    return {};
  });
}

// The number of changed rows is not examined, so repeating a call succeeds quietly. The deleted_at
// condition matters for the purge: binning a client twice keeps the first time, and the bin period
// isn't started again. Only the contacts row is updated here; the client's notes and sessions have
// their own deleted_at.
DbResult<void> set_client_binned(Db& db, int64_t id, bool restore) {
  return typed_batch(db, [&](Db& db) -> DbResult<void> {
    auto changed = execute(
        db.connection(),
        restore ? "UPDATE contacts SET deleted_at = NULL, updated_at = " ORRIMEL_SQL_NOW
                  " WHERE id = ?1 AND deleted_at IS NOT NULL"
                : "UPDATE contacts SET deleted_at = " ORRIMEL_SQL_NOW
                  ", updated_at = " ORRIMEL_SQL_NOW " WHERE id = ?1 AND deleted_at IS NULL",
        {id});
    if (!changed) return db_fail(std::move(changed.error()));
    return {};
  });
}

}  // namespace orrimel
