// The change log as the page sees it: client history, session history and
// the practice's activity, newest first and paged by change id; and the
// rule that decides which entries can be put back.
//
// Read-only; the caller holds the database lock.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "db/error.h"

namespace orrimel {

class Db;

struct SessionRef {
  int64_t id = 0;
  std::string starts_at;
  bool in_bin = false;
};

struct HistoryEntry {
  int64_t id = 0;
  std::string at;
  std::string table;
  int64_t row_id = 0;
  std::string action;
  std::string source;
  std::vector<std::string> fields;
  std::optional<Json> before;  // objects only
  std::optional<Json> after;
  bool erased = false;
  bool can_put_back = false;
  std::optional<SessionRef> session;
};

struct ActivityKind {
  std::string_view kind;
  std::vector<std::string_view> tables;
};

// The activity kinds, in their order, with the tables each shows.
extern const std::array<ActivityKind, 8> ACTIVITY_KINDS;

// The history page sizes: absent gives 100, otherwise clamped to 1..500.
inline constexpr int64_t HISTORY_PAGE_DEFAULT = 100;
inline constexpr int64_t HISTORY_PAGE_MAX = 500;
int64_t history_page_size(std::optional<int64_t> limit);

// Whether a change of `table` with `action` touching `fields` can be put
// back (for an entry that is not erased).
bool can_put_back(std::string_view table, std::string_view action, const std::vector<std::string>& fields);

// The text as a list when it is exactly one JSON array of strings
// (surrounding white space allowed); none otherwise.
std::optional<std::vector<std::string>> parse_json_string_list(const std::optional<std::string>& text);
// The text parsed as a JSON object with its members in ascending name
// order; none for NULL, bad JSON or anything but an object.
std::optional<Json> parse_json_object(const std::optional<std::string>& text);
// A member that is a JSON integer fitting 64 bits (no fraction, no exponent).
std::optional<int64_t> json_integer_member(const std::optional<Json>& object, std::string_view name);

Json write_history_entry(const HistoryEntry& entry);

DbResult<Json> client_history(Db& db, int64_t client_id, std::optional<int64_t> before, std::optional<int64_t> limit);
DbResult<Json> session_history(Db& db, int64_t session_id, std::optional<int64_t> before,
                               std::optional<int64_t> limit);
DbResult<Json> activity(Db& db, const std::vector<std::string>& kinds, std::optional<int64_t> before,
                        std::optional<int64_t> limit);

}  // namespace orrimel
