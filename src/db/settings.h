// Settings: text values in the table settings, change-logged like records.
// Each put/delete is its own write batch; never call them inside a batch.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/batch.h"
#include "db/error.h"

namespace orrimel {

class Db;

// SELECT value FROM settings WHERE key = ?1; none when the key has no row.
DbResult<std::optional<std::string>> get_setting(Db& db, std::string_view key);

// Upserts the row in a write batch of its own (an existing row keeps its
// rowid, so its change-log entry is an update; an unchanged value writes no
// entry). Typed becomes sample while the sample flag is set.
DbResult<void> put_setting(Db& db, ChangeSource source, std::string_view key,
                           std::string_view value);

// Deletes the row in a write batch of its own; a missing key is no error.
DbResult<void> delete_setting(Db& db, ChangeSource source, std::string_view key);

// default_currency when it is exactly three ASCII capitals, else "GBP".
DbResult<std::string> get_default_currency(Db& db);

// bin_days as a signed decimal of 1 or more, else 30.
DbResult<int64_t> get_bin_days(Db& db);

// The readers' parsing rules, exposed for their tests.
// A currency code: three bytes A-Z, else "GBP".
std::string currency_or_default(const std::optional<std::string>& stored);
// Signed decimal 64-bit (optional sign, digits only, no overflow) >= 1, else 30.
int64_t bin_days_or_default(const std::optional<std::string>& stored);
// Unsigned decimal (optional "+", digits only) from 1 to 60, else 10.
uint64_t auto_lock_minutes_or_default(const std::optional<std::string>& stored);

}  // namespace orrimel
