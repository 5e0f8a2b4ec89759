// The writers and checks behind the list and executor commands. They run on
// an open Db while the caller holds the database lock; every check comes
// before any write, so a refusal changes nothing. Failures are the texts the
// page shows (translated, or the engine's).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "executor/store.h"

namespace orrimel {

class Db;

// The alphabet of list passwords (no I, L, O or U).
inline constexpr std::string_view LIST_PASSWORD_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The first 16 bytes' low 5 bits as symbols, in four groups of four joined
// by "-" (19 characters).
std::string list_password_from_bytes(const std::array<uint8_t, 32>& bytes);

// Whether any executor other than `except` has this name, trimmed and fully
// lower-cased on both sides.
bool executor_name_taken(const std::vector<ExecutorList>& lists, const std::string& trimmed,
                         std::optional<int64_t> except);

// The trimmed name, or "db.executorName" (blank), "db.executorNameChars"
// ("/", ":" or "\"), "db.executorExists" (taken on any list).
Result<std::string> check_executor_name(Db& db, const std::string& name, std::optional<int64_t> except);

// The list, or "db.listGone".
Result<ExecutorList> check_list_exists(Db& db, int64_t list_id);
// The list that holds the executor, or "db.executorGone".
Result<ExecutorList> check_executor_exists(Db& db, int64_t executor_id);

// A new list with its first executor, in one write batch; the new list id.
Result<int64_t> insert_executor_list(Db& db, const std::string& name);
Result<void> insert_executor(Db& db, int64_t list_id, const std::string& trimmed_name);
Result<void> rename_executor_row(Db& db, int64_t executor_id, const std::string& trimmed_name);
Result<void> delete_executor_row(Db& db, int64_t executor_id);
// Deletes the list (its executors by cascade; its log rows keep a NULL list).
Result<void> delete_executor_list_row(Db& db, int64_t list_id);

struct ExecutorLogEntry {
  int64_t id = 0;
  std::optional<int64_t> list_id;
  std::string executors;
  std::string at;
  std::string event;
  std::optional<int64_t> clients;
  std::string file;
};
// The newest `limit` log rows, newest `at` first, then higher id first.
DbResult<std::vector<ExecutorLogEntry>> read_executor_log(Db& db, int64_t limit);

}  // namespace orrimel
