// Permanent erasure: rows deleted for good, every change-log entry of every
// removed row emptied (the chain still verifies), each removed row recorded
// in erasures so that a restore of an older backup can apply it again, and
// the write-ahead log checkpointed and truncated afterwards. Callers hold
// the db lock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"

struct sqlite3;

namespace orrimel {

class Db;

struct Erasure {
  std::string table_name;
  int64_t row_id = 0;
  bool operator==(const Erasure&) const = default;
};

// The tables whose rows may be erased.
inline constexpr std::string_view ERASABLE_TABLES[] = {"contacts", "sessions", "notes", "timeline",
                                                       "intake_submissions"};

// Erases one row and everything that cascades from it in one batch whose
// source is `source` as given ("erasure", or "sample" when the sample data
// is removed). For a client, sessions they attended alone go too and their
// notes in shared sessions are detached. Answers the number of rows
// removed (of audited tables). Any other table fails with CantErase before
// anything is written. A failing checkpoint after the commit is returned
// although the erasure stays.
DbResult<int64_t> erase_record(Db& db, std::string_view table, int64_t id,
                               std::string_view source);

// Inside the caller's batch, after its seal: empties before/after of every
// entry of every row the batch deleted and records each such row in
// erasures. Answers the number of rows.
DbResult<int64_t> blank_erased_rows(sqlite3* connection, std::string_view batch_id);

// Every recorded erasure, in id order.
DbResult<std::vector<Erasure>> list_erasures(Db& db);

// Applies erasures recorded elsewhere (the replaced database, the newest
// backup) to this database. Items already recorded here and tables outside
// the audited tables are skipped; answers the number applied.
DbResult<int64_t> reapply_erasures(Db& db, const std::vector<Erasure>& erasures);

}  // namespace orrimel
