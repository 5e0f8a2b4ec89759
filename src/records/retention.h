// The retention review: live clients whose last session (or, without one,
// the creation of their record) lies further back than the retention
// period, and the two choices for them. Writes use the change source
// retention. The caller holds the database lock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

// The period that may be set: 1 month to 30 years.
inline constexpr int64_t RETENTION_MONTHS_MIN = 1;
inline constexpr int64_t RETENTION_MONTHS_MAX = 360;
inline constexpr int64_t RETENTION_MONTHS_FALLBACK = 84;

// The period as the settings give it: retention_months when present (1 to
// 360, else 84), otherwise retention_years × 12 when 1 to 360, else 84.
int64_t retention_months_from(const std::optional<std::string>& months, const std::optional<std::string>& years);
DbResult<int64_t> read_retention_months(Db& db);

// {"months", "clients", "kept"}.
DbResult<Json> load_retention_review(Db& db);
DbResult<void> set_retention_months(Db& db, int64_t months);
// Each answers how many of the clients (still due at that moment) changed.
DbResult<int64_t> bin_for_retention(Db& db, const std::vector<int64_t>& ids);
DbResult<int64_t> keep_for_a_year(Db& db, const std::vector<int64_t>& ids);
DbResult<void> stop_keeping(Db& db, int64_t id);

}  // namespace orrimel
