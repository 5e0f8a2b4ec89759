/*
 * Lists what is in the bin, erases single records from it for good and stores its day limit. A row
 * counts as binned when its deleted_at is not null. load_bin queries clients, sessions and notes
 * in turn and returns at the first failure, so the caller gets a complete listing or an error,
 * never a part. Erasing starts from an EraseKind, which find_erase_kind looks up by name and
 * erase_binned uses for both the bin check and the table.
 */
#include "records/bin.h"

#include <string>
#include <vector>

#include "base/messages.h"
#include "db/erasure.h"
#include "db/settings.h"
#include "db/statement.h"
#include "records/people.h"
#include "records/record_store.h"
#include "records/sessions.h"

namespace orrimel {

// The answer points into ERASE_KINDS, so the caller does not own it. It is null for an unknown
// kind and must be checked before erase_binned, which takes a reference.
const EraseKind* find_erase_kind(std::string_view kind) {
  for (const EraseKind& k : ERASE_KINDS) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

namespace {

// The statement ends with this call, so `row` must not keep a reference to it.
template <typename F>
DbResult<void> each_row(Db& db, std::string_view sql, F&& row) {
  auto st = Statement::prepare(db.connection(), sql);
  if (!st) return db_fail(std::move(st.error()));
  return for_each_row(*st, std::forward<F>(row));
}

}  // namespace

DbResult<Json> load_bin(Db& db) {
  Json clients = Json::array();
  // A session is solo for a client when it has one attendee row and that row is the client's;
  // max() just reads the single id. A session with attendees {7} counts for client 7, one with {7,
  // 9} for neither.
  auto done = each_row(db,
                       "SELECT c.id, c.first_name, c.last_name, c.deleted_at, "
                       "(SELECT count(*) FROM (SELECT session_id FROM session_attendees GROUP BY session_id "
                       "HAVING count(*) = 1 AND max(contact_id) = c.id)) "
                       "FROM contacts c WHERE c.deleted_at IS NOT NULL ORDER BY c.deleted_at DESC",
                       [&](Statement& row) {
                         Json out = person_json(read_person_row(row));
                         out["deleted_at"] = row.column_text(3);
                         out["solo_sessions"] = row.column_int64(4);
                         clients.push_back(std::move(out));
                       });
  if (!done) return db_fail(std::move(done.error()));

  struct BinnedSession {
    int64_t id;
    std::string starts_at;
    std::string deleted_at;
  };
  // Rows are gathered first and attendees loaded afterwards, so no further query runs inside the
  // row callback.
  std::vector<BinnedSession> binned;
  done = each_row(db, "SELECT id, starts_at, deleted_at FROM sessions WHERE deleted_at IS NOT NULL "
                      "ORDER BY deleted_at DESC",
                  [&](Statement& row) { binned.push_back({row.column_int64(0), row.column_text(1), row.column_text(2)}); });
  if (!done) return db_fail(std::move(done.error()));
  Json sessions = Json::array();
  for (const BinnedSession& s : binned) {
    auto people = load_session_attendees(db, s.id);
    if (!people) return db_fail(std::move(people.error()));
    Json out = Json::object();
    out["id"] = s.id;
    out["starts_at"] = s.starts_at;
    write_people(out, "people", *people);
    out["deleted_at"] = s.deleted_at;
    sessions.push_back(std::move(out));
  }

  // Notes that belong to a session are left out, and so are notes whose client is binned too. A
  // binned note of client 4 is listed while client 4 is live and drops out once that client is
  // binned as well.
  Json notes = Json::array();
  done = each_row(db,
                  "SELECT n.id, n.title, n.body, n.created_at, n.deleted_at, n.legacy_id, "
                  "c.id, c.first_name, c.last_name FROM notes n LEFT JOIN contacts c ON c.id = n.contact_id "
                  "WHERE n.deleted_at IS NOT NULL AND n.session_id IS NULL "
                  "AND (n.contact_id IS NULL OR c.deleted_at IS NULL) ORDER BY n.created_at, n.id",
                  [&](Statement& row) {
                    Json out = Json::object();
                    out["id"] = row.column_int64(0);
                    out["title"] = optional_text_json(row.column_optional_text(1));
                    out["body"] = row.column_text(2);
                    out["created_at"] = row.column_text(3);
                    out["deleted_at"] = row.column_text(4);
                    auto legacy = row.column_optional_int64(5);
                    out["legacy_id"] = legacy ? Json(*legacy) : Json(nullptr);
                    std::optional<ClientRef> client;
                    // The joined id is null for a note without a client and for one whose
                    // contact_id matches no contact; `client` then stays empty.
                    if (!row.column_is_null(6)) {
                      client = ClientRef{row.column_int64(6), row.column_optional_text(7),
                                         row.column_optional_text(8), false};
                    }
                    write_client_ref(out, client);
                    notes.push_back(std::move(out));
                  });
  if (!done) return db_fail(std::move(done.error()));

  auto days = get_bin_days(db);
  if (!days) return db_fail(std::move(days.error()));
  Json listing = Json::object();
  listing["days"] = *days;
  listing["clients"] = std::move(clients);
  listing["sessions"] = std::move(sessions);
  listing["notes"] = std::move(notes);
  return listing;
}

// The kind's own query must find the id in the bin first; otherwise the caller gets the translated
// message and nothing is erased.
DbResult<int64_t> erase_binned(Db& db, const EraseKind& kind, int64_t id) {
  auto in_bin = row_exists(db, kind.in_bin_sql, id);
  if (!in_bin) return db_fail(std::move(in_bin.error()));
  if (!*in_bin) return db_fail(DbError::message(translate("db.onlyBinErase")));
  return erase_record(db, kind.table, id, "erasure");
}

// Both limits are themselves accepted. A value outside them is refused rather than clamped, and
// the stored setting stays as it was.
DbResult<void> set_bin_days(Db& db, int64_t days) {
  if (days < BIN_DAYS_MIN || days > BIN_DAYS_MAX) return db_fail(DbError::message(translate("db.binRange")));
  return put_setting(db, ChangeSource::Typed, "bin_days", std::to_string(days));
}

}  // namespace orrimel
