// The bin purge that unlock runs: clients, sessions and notes that have
// been in the bin longer than the bin period are erased for good.
#pragma once
#include <cstdint>

#include "db/error.h"

namespace orrimel {

class Db;

// Runs on a newly opened Db before it is shared (or under the db lock).
// Collects every (table, id) of contacts, sessions and notes, in that
// order, whose deleted_at is earlier (as text) than now minus bin_days days
// in the records' timestamp form; then erases each that is still there
// (an earlier erasure may have taken it along), each in its own erasure.
// The first failure ends the purge; rows erased before it stay erased.
// Answers how many items were erased.
DbResult<int64_t> purge_expired_bin(Db& db);

}  // namespace orrimel
