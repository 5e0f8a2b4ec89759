/*
 * Reads and writes the settings that new records start from. The setters check a value before
 * storing it, and the session length is checked again on reading, so an unusable stored number
 * gives way to the fallback.
 */
#include "records/defaults.h"

#include "base/messages.h"
#include "db/db.h"
#include "db/settings.h"
#include "records/client_fields.h"

namespace orrimel {

DbResult<int64_t> read_session_minutes(Db& db) {
  auto stored = get_setting(db, "session_minutes");
  if (!stored) return db_fail(std::move(stored.error()));
  // Only a failed read is an error. A stored "45" gives 45, while "abc", "300" or no setting at
  // all gives the fallback of 60.
  if (stored->has_value()) {
    auto minutes = parse_decimal_i64(**stored);
    if (minutes && session_minutes_in_range(*minutes)) return *minutes;
  }
  return SESSION_MINUTES_FALLBACK;
}

DbResult<Json> read_new_record_defaults(Db& db) {
  auto minutes = read_session_minutes(db);
  if (!minutes) return db_fail(std::move(minutes.error()));
  auto fee = get_setting(db, "default_fee");
  if (!fee) return db_fail(std::move(fee.error()));
  auto currency = get_default_currency(db);
  if (!currency) return db_fail(std::move(currency.error()));
  auto stored_currency = get_setting(db, "default_currency");
  if (!stored_currency) return db_fail(std::move(stored_currency.error()));
  Json answer = Json::object();
  answer["session_minutes"] = *minutes;
  // The fee is text, not a number, and is passed on as stored; "80" stands in only when the
  // setting is absent.
  answer["default_fee"] = fee->value_or("80");
  answer["default_currency"] = *currency;
  // Judged from the raw setting, whatever get_default_currency answered: an absent setting or one
  // that isn't a currency code gives false.
  answer["currency_chosen"] = stored_currency->has_value() && is_currency_code(**stored_currency);
  return answer;
}

DbResult<void> set_session_minutes(Db& db, int64_t minutes) {
  if (!session_minutes_in_range(minutes)) {
    return db_fail(DbError::message(translate("db.sessionMinutesRange")));
  }
  return put_setting(db, ChangeSource::Typed, "session_minutes", std::to_string(minutes));
}

DbResult<void> set_default_fee(Db& db, const std::string& fee) {
  const std::string trimmed = trim_white_space(fee);
  // The check and the write use the same trimmed text, so what is stored is exactly what passed.
  if (!fee_fits(trimmed)) return db_fail(DbError::message(translate("db.feeShort")));
  return put_setting(db, ChangeSource::Typed, "default_fee", trimmed);
}

DbResult<void> set_default_currency(Db& db, const std::string& currency) {
  const std::string trimmed = trim_white_space(currency);
  if (!is_currency_code(trimmed)) return db_fail(DbError::message(translate("db.badCurrency")));
  return put_setting(db, ChangeSource::Typed, "default_currency", trimmed);
}

}  // namespace orrimel
