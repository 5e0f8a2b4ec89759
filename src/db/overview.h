// The database overview: schema version, cipher version, row counts and
// the change-log verification. Answered by overview, unlock and restore.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/chain.h"
#include "db/error.h"

namespace orrimel {

class Db;

struct TableCount {
  std::string table;
  int64_t rows = 0;
};

struct DatabaseOverview {
  int64_t schema_version = 0;
  std::string cipher_version;     // empty when the engine gives none
  std::vector<TableCount> tables;  // AUDITED_TABLES, then change_log, erasures
  ChainReport change_log;
};

// Counts every table and walks the whole change log. A chain that does not
// verify is reported, not failed. Caller holds the db lock.
DbResult<DatabaseOverview> database_overview(Db& db);

// {"schema_version", "cipher_version", "tables": [{"table", "rows"}],
//  "change_log": {"entries", "erased", "ok", "first_bad_id", "problem"}}
Json write_database_overview(const DatabaseOverview& overview);
Json write_chain_report(const ChainReport& report);

}  // namespace orrimel
