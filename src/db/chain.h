// The change-log hash chain: sealing new entries and walking the chain.
//
// Each change_log row is sealed with
//   content_hash = hash_parts(before, after)
//   hash = hash_parts(prev_hash, id, at, table_name, row_id, action, source,
//                     batch_id, fields, content_hash)
// where hash_parts is SHA-256 over the parts, each preceded by its length as
// an unsigned 64-bit big-endian integer. A NULL before/after is the part
// "\0null"; a NULL batch_id (and, in the walk, a NULL fields, content_hash
// or prev_hash) is the empty part. The first entry's prev_hash is
// CHAIN_GENESIS.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "db/error.h"
#include "db/key.h"

struct sqlite3;

namespace orrimel {

inline constexpr std::string_view CHAIN_GENESIS = "orrimel change log start.";
static_assert(CHAIN_GENESIS.size() == 25);

// The part that stands for a NULL before or after.
inline constexpr std::string_view NULL_PART{"\0null", 5};

// Length-prefixed SHA-256 of the parts, as 64 lower-case hex characters.
std::string hash_parts(std::initializer_list<std::string_view> parts);
std::string hash_parts(std::span<const std::string_view> parts);

// The names of the columns that differ between two JSON objects (NULL, an
// invalid text or a non-object count as an empty object), sorted by their
// bytes. 1 and 1.0 differ.
std::vector<std::string> changed_fields(const std::optional<std::string>& before,
                                        const std::optional<std::string>& after);

// Seals every unsealed change_log row (inside the caller's transaction);
// answers the number sealed.
DbResult<int64_t> seal_change_log(sqlite3* connection);

struct ChainReport {
  int64_t entries = 0;  // entries walked, the first bad one included
  int64_t erased = 0;   // erased entries met
  bool ok = true;
  std::optional<int64_t> first_bad_id;
  std::optional<std::string> problem;
};

// Walks the whole chain in id order on the connection and stops at the
// first bad entry.
DbResult<ChainReport> verify_change_log(sqlite3* connection);

// How the walk below shares out a long log.
struct ChainWalkSplit {
  // Connections walking at once (the given one included), at most; 0: one
  // for each core this process may run on, less `busy_cores`.
  int parts = 0;
  int64_t min_entries_per_part = 10'000;  // a shorter log is walked on the connection
  int busy_cores = 0;                     // cores taken by work that runs beside the walk
};

// The cores this process may run on (its affinity mask); at least 1.
int usable_cores();

// The same walk with the same report, its id range shared out over the
// connection and a few read-only connections to its file, opened with the
// key: the range is cut into stretches, which the connections take in id
// order as each finishes the one before (the entry before a stretch gives
// the link it starts from).
// The parts are used only when they read what the connection reads: the
// connection is not inside a transaction and no other connection commits
// during the walk; otherwise the walk runs again on the connection alone.
// The caller's thread holds the connection throughout.
DbResult<ChainReport> verify_change_log(sqlite3* connection, const DatabaseKey& key,
                                        ChainWalkSplit split = {});

}  // namespace orrimel
