/*
 * Finds the clients whose records have outlived the retention period and applies the choice made
 * for them. Which clients are due is decided in the database by retention_due; the code here reads
 * it for the review and asks it again inside the bin and keep updates. Those updates and the one
 * that ends a keep share per_client, which runs one statement per id in a single batch. The period
 * itself comes from two settings, months before years.
 */
#include "records/retention.h"

#include "base/messages.h"
#include "db/batch.h"
#include "db/settings.h"
#include "db/statement.h"
#include "records/client_fields.h"
#include "records/people.h"
#include "records/record_store.h"

namespace orrimel {

namespace {

bool in_range(int64_t months) { return months >= RETENTION_MONTHS_MIN && months <= RETENTION_MONTHS_MAX; }

// Runs `sql` (?1 the client id) once per id in one retention batch; the
// rows changed, summed.
DbResult<int64_t> per_client(Db& db, std::string_view sql, const std::vector<int64_t>& ids) {
  // The first failing id ends the batch with its error. An empty list gives 0.
  return write_batch(db, ChangeSource::Retention, [&](Db& db) -> DbResult<int64_t> {
    int64_t total = 0;
    for (int64_t id : ids) {
      auto changed = execute(db.connection(), sql, {id});
      if (!changed) return db_fail(std::move(changed.error()));
      total += *changed;
    }
    return total;
  });
}

}  // namespace

// A months text that is present decides alone: "0" gives 84 without a look at years. By years, "7"
// gives 84, "30" gives 360, and "31" falls back to 84.
int64_t retention_months_from(const std::optional<std::string>& months, const std::optional<std::string>& years) {
  if (months) {
    std::optional<int64_t> value = parse_decimal_i64(*months);
    return value && in_range(*value) ? *value : RETENTION_MONTHS_FALLBACK;
  }
  if (years) {
    std::optional<int64_t> value = parse_decimal_i64(*years);
    // The bound of 360 / 12 = 30 is checked before multiplying, so a huge number can't overflow.
    if (value && *value >= 1 && *value <= RETENTION_MONTHS_MAX / 12) return *value * 12;
  }
  return RETENTION_MONTHS_FALLBACK;
}

DbResult<int64_t> read_retention_months(Db& db) {
  auto months = get_setting(db, "retention_months");
  if (!months) return db_fail(std::move(months.error()));
  // The years setting is read only when no months setting exists, even if the months text is
  // unusable.
  if (*months) return retention_months_from(*months, std::nullopt);
  auto years = get_setting(db, "retention_years");
  if (!years) return db_fail(std::move(years.error()));
  return retention_months_from(std::nullopt, *years);
}

DbResult<Json> load_retention_review(Db& db) {
  Json due = Json::array();
  {
    // The first three columns are those read_person_row expects. The client waiting longest comes
    // first, with the id settling ties. Sessions in the bin are not counted, and IS gives 0 rather
    // than NULL for a client without a source.
    auto st = Statement::prepare(db.connection(),
                                 "SELECT c.id, c.first_name, c.last_name, d.last_session_at, d.since, "
                                 "(SELECT count(*) FROM session_attendees a JOIN sessions s ON s.id = a.session_id "
                                 "WHERE a.contact_id = c.id AND s.deleted_at IS NULL), c.source IS 'sample' "
                                 "FROM retention_due d JOIN contacts c ON c.id = d.contact_id ORDER BY d.since, c.id");
    if (!st) return db_fail(std::move(st.error()));
    auto done = for_each_row(*st, [&](Statement& row) {
      Json out = person_json(read_person_row(row));
      out["last_session_at"] = optional_text_json(row.column_optional_text(3));
      out["since"] = row.column_text(4);
      out["session_count"] = row.column_int64(5);
      out["sample"] = row.column_int64(6) != 0;
      due.push_back(std::move(out));
    });
    if (!done) return db_fail(std::move(done.error()));
  }
  Json kept = Json::array();
  {
    // The times are texts of one fixed-width UTC form, so comparing them as text compares them in
    // time. A keep that has run out drops off this list by itself.
    auto st = Statement::prepare(db.connection(),
                                 "SELECT id, first_name, last_name, retention_kept_until FROM contacts "
                                 "WHERE deleted_at IS NULL AND retention_kept_until > " ORRIMEL_SQL_NOW
                                 " ORDER BY retention_kept_until, id");
    if (!st) return db_fail(std::move(st.error()));
    auto done = for_each_row(*st, [&](Statement& row) {
      Json out = person_json(read_person_row(row));
      out["kept_until"] = row.column_text(3);
      kept.push_back(std::move(out));
    });
    if (!done) return db_fail(std::move(done.error()));
  }
  auto months = read_retention_months(db);
  if (!months) return db_fail(std::move(months.error()));
  Json review = Json::object();
  review["months"] = *months;
  review["clients"] = std::move(due);
  review["kept"] = std::move(kept);
  return review;
}

// Leaves any retention_years setting in place; read_retention_months no longer reaches it once
// months are stored.
DbResult<void> set_retention_months(Db& db, int64_t months) {
  if (!in_range(months)) return db_fail(DbError::message(translate("db.retentionRange")));
  return put_setting(db, ChangeSource::Typed, "retention_months", std::to_string(months));
}

DbResult<int64_t> bin_for_retention(Db& db, const std::vector<int64_t>& ids) {
  // Due is tested again for each id, as the review may be old by now. Of three ids, one already
  // binned or no longer due, the answer is 2. An id given twice counts once, because the first
  // pass sets deleted_at.
  return per_client(db,
                    "UPDATE contacts SET deleted_at = " ORRIMEL_SQL_NOW ", updated_at = " ORRIMEL_SQL_NOW
                    " WHERE id = ?1 AND deleted_at IS NULL AND id IN (SELECT contact_id FROM retention_due)",
                    ids);
}

DbResult<int64_t> keep_for_a_year(Db& db, const std::vector<int64_t>& ids) {
  // The year runs from now, not from the day the client became due. The format must stay that of
  // ORRIMEL_SQL_NOW, or the text comparison in load_retention_review breaks.
  return per_client(db,
                    "UPDATE contacts SET retention_kept_until = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 year'), "
                    "updated_at = " ORRIMEL_SQL_NOW
                    " WHERE id = ?1 AND deleted_at IS NULL AND id IN (SELECT contact_id FROM retention_due)",
                    ids);
}

DbResult<void> stop_keeping(Db& db, int64_t id) {
  // Asks only that a keep is set, not that the client is due. Without one, no row changes,
  // updated_at stays as it was and the call succeeds.
  auto changed = per_client(db,
                            "UPDATE contacts SET retention_kept_until = NULL, updated_at = " ORRIMEL_SQL_NOW
                            " WHERE id = ?1 AND retention_kept_until IS NOT NULL",
                            {id});
  if (!changed) return db_fail(std::move(changed.error()));
  return {};
}

}  // namespace orrimel
