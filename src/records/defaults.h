// What new records start with: the session length, the usual fee and its
// currency, kept as settings.
#pragma once
#include <cstdint>
#include <string>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

// The setting session_minutes when it is a whole number from 10 to 240,
// else 60.
DbResult<int64_t> read_session_minutes(Db& db);

// {session_minutes, default_fee, default_currency, currency_chosen}.
DbResult<Json> read_new_record_defaults(Db& db);

// Each refuses a bad value with its message and leaves the setting as it was.
DbResult<void> set_session_minutes(Db& db, int64_t minutes);
DbResult<void> set_default_fee(Db& db, const std::string& fee);
DbResult<void> set_default_currency(Db& db, const std::string& currency);

}  // namespace orrimel
