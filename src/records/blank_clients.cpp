/*
 * Finds contacts rows that hold nothing beyond the defaults and erases them through erase_record.
 * The current default fee and currency are read first, because the query needs them to tell a
 * prefilled value from one that was typed. The ids are collected in full before the erase loop
 * begins, so the query isn't running over contacts while its rows disappear.
 */
#include "records/blank_clients.h"

#include <vector>

#include "db/db.h"
#include "db/erasure.h"
#include "db/settings.h"
#include "db/statement.h"

namespace orrimel {

namespace {

// A client holding a timeline entry, an export log or a form submission has
// records of their own and is never blank, whatever their fields say.
constexpr std::string_view SELECT_BLANK_CLIENTS = R"sql(
SELECT c.id FROM contacts c
WHERE c.title IS NULL AND c.first_name IS NULL AND c.last_name IS NULL
  AND c.pronouns IS NULL AND c.date_of_birth IS NULL AND c.mobile IS NULL
  AND c.other_phone IS NULL AND c.address_1 IS NULL AND c.address_2 IS NULL
  AND c.city IS NULL AND c.county IS NULL AND c.postcode IS NULL
  AND c.country IS NULL AND c.gp_name IS NULL AND c.gp_address IS NULL
  AND c.medical_notes IS NULL AND c.anything_else IS NULL
  AND (c.default_fee IS NULL OR c.default_fee = ?1)
  AND (c.fee_currency IS NULL OR c.fee_currency = ?2)
  AND (?3 IS NULL OR c.id = ?3)
  AND NOT EXISTS (SELECT 1 FROM contact_emails x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM emergency_contacts x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM contact_channels x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM contact_labels x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM consents x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM session_attendees x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM notes x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM timeline x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM exports x WHERE x.contact_id = c.id)
  AND NOT EXISTS (SELECT 1 FROM intake_submissions x WHERE x.contact_id = c.id)
ORDER BY c.id
)sql";

}  // namespace

// An id only narrows the search and doesn't bypass the blank test: for a client with a first name
// the query gives no row, and the answer is 0, not an error.
DbResult<int64_t> discard_blank_clients(Db& db, std::optional<int64_t> id) {
  auto fee = get_setting(db, "default_fee");
  if (!fee) return db_fail(fee.error());
  // The same fallback as in insert_client, so a client created while no fee was stored can still
  // match. The comparison uses the present default: a client created at "60" stops counting as
  // blank once the default is "80".
  std::string default_fee = fee->value_or("80");
  auto currency = get_default_currency(db);
  if (!currency) return db_fail(currency.error());

  std::vector<int64_t> ids;
  {
    // With no id, ?3 is null and that condition lets every client through.
    auto statement = prepare_bound(db.connection(), SELECT_BLANK_CLIENTS, {default_fee, *currency, id});
    if (!statement) return db_fail(statement.error());
    while (true) {
      auto row = statement->step();
      if (!row) return db_fail(row.error());
      if (!*row) break;
      ids.push_back(statement->column_int64(0));
    }
  }
  int64_t erased = 0;
  for (int64_t client : ids) {
    auto done = erase_record(db, "contacts", client, "erasure");
    if (!done) return db_fail(done.error());
    ++erased;
  }
  return erased;
}

}  // namespace orrimel
