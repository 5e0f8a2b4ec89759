// The bin: what is in it, permanent erasure of one binned item, and the bin
// period after which unlock purges binned items.
//
// The caller holds the database lock.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

struct EraseKind {
  std::string_view kind;  // as the page sends it
  std::string_view table;
  std::string_view in_bin_sql;  // one row when the item is in the bin
};

inline constexpr std::array<EraseKind, 3> ERASE_KINDS = {{
    {"client", "contacts", "SELECT 1 FROM contacts WHERE id = ?1 AND deleted_at IS NOT NULL"},
    {"session", "sessions", "SELECT 1 FROM sessions WHERE id = ?1 AND deleted_at IS NOT NULL"},
    {"note", "notes", "SELECT 1 FROM notes WHERE id = ?1 AND deleted_at IS NOT NULL"},
}};

const EraseKind* find_erase_kind(std::string_view kind);

// The bin period that may be set.
inline constexpr int64_t BIN_DAYS_MIN = 7;
inline constexpr int64_t BIN_DAYS_MAX = 365;

// {"days", "clients", "sessions", "notes"}.
DbResult<Json> load_bin(Db& db);

// Erases the binned item for good with the change source "erasure";
// "db.onlyBinErase" when it is not in the bin. Answers the rows erased.
DbResult<int64_t> erase_binned(Db& db, const EraseKind& kind, int64_t id);

// 7 to 365 ("db.binRange" otherwise), stored in its own typed batch.
DbResult<void> set_bin_days(Db& db, int64_t days);

}  // namespace orrimel
