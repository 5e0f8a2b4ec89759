// Putting earlier values back from the change log: one logged change
// undone (put_back), or one logged note body made current
// (restore_note_version). Each is one typed write batch, itself logged.
//
// Table and column names come only from constant tables; every value put
// back is bound. The caller holds the database lock.
#pragma once
#include <cstdint>

#include "db/error.h"

namespace orrimel {

class Db;

DbResult<void> put_back(Db& db, int64_t change_id);
DbResult<void> restore_note_version(Db& db, int64_t change_id);

}  // namespace orrimel
