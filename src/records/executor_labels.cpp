/*
 * Reads comma-joined id lists and works out which contact labels count as executor labels. Stored
 * settings come first, then a label found by name, and effective_executor_label_ids filters the
 * outcome against the labels table.
 */
#include "records/executor_labels.h"

#include <algorithm>

#include "base/text.h"
#include "db/db.h"
#include "db/settings.h"
#include "db/statement.h"

namespace orrimel {

namespace {

// The piece of `text` from `position` to the next comma (or the end); moves
// `position` past that comma, or past the end once the text is used up.
// Call only while position <= text.size().
std::string_view next_piece(std::string_view text, size_t& position) {
  // For "4,,9" the pieces are "4", "" and "9", and position goes 0, 2, 3, 5. The last value is one
  // past the size of 4, which is what ends the callers' loops.
  const size_t comma = text.find(',', position);
  const size_t end = comma == std::string_view::npos ? text.size() : comma;
  const std::string_view piece = text.substr(position, end - position);
  position = end + 1;
  return piece;
}

}  // namespace

std::optional<int64_t> next_concat_id(std::string_view text, size_t& position) {
  // The test is <= because position may equal the size: empty text, or text ending in a comma,
  // still has one empty piece there. It doesn't read as a number and is skipped.
  while (position <= text.size()) {
    if (auto id = parse_decimal_i64(next_piece(text, position))) return id;
  }
  return std::nullopt;
}

std::vector<int64_t> parse_concat_ids(std::string_view text) {
  std::vector<int64_t> ids;
  size_t position = 0;
  while (auto id = next_concat_id(text, position)) ids.push_back(*id);
  return ids;
}

DbResult<std::optional<std::vector<int64_t>>> stored_executor_label_ids(Db& db) {
  auto joined = get_setting(db, "executor_label_ids");
  if (!joined) return db_fail(std::move(joined.error()));
  if (joined->has_value()) {
    std::vector<int64_t> ids;
    const std::string& text = **joined;
    size_t position = 0;
    while (position <= text.size()) {
      // Unlike next_concat_id, this trims each piece: "4, 9" gives 4 and 9 here, but only 4
      // through parse_concat_ids.
      if (auto id = parse_decimal_i64(trim_white_space(next_piece(text, position)))) {
        ids.push_back(*id);
      }
    }
    // An empty list is still a value, so a present but empty setting stops both the older single
    // id and the search by name.
    return std::optional<std::vector<int64_t>>(std::move(ids));
  }
  auto single = get_setting(db, "executor_label_id");
  if (!single) return db_fail(std::move(single.error()));
  if (single->has_value()) {
    if (auto id = parse_decimal_i64(**single)) {
      return std::optional<std::vector<int64_t>>(std::vector<int64_t>{*id});
    }
  }
  return std::optional<std::vector<int64_t>>();
}

DbResult<std::optional<std::string>> executor_label_name(Db& db, int64_t id) {
  return query_optional_text(db.connection(),
                             "SELECT name FROM labels WHERE id = ?1 AND applies_to = 'contact'",
                             {id});
}

DbResult<std::vector<int64_t>> effective_executor_label_ids(Db& db) {
  auto stored = stored_executor_label_ids(db);
  if (!stored) return db_fail(std::move(stored.error()));
  std::vector<int64_t> start;
  if (stored->has_value()) {
    start = std::move(**stored);
  } else {
    auto statement = Statement::prepare(
        db.connection(),
        "SELECT min(id) FROM labels WHERE applies_to = 'contact' "
        "AND lower(trim(name)) IN ('current client', 'current clients')");
    if (!statement) return db_fail(std::move(statement.error()));
    auto stepped = statement->step();
    if (!stepped) return db_fail(std::move(stepped.error()));
    // min() without grouping gives one row even when no label matches, with NULL in it, so the
    // null test is what detects "not found".
    if (*stepped && !statement->column_is_null(0)) start.push_back(statement->column_int64(0));
  }
  std::vector<int64_t> kept;
  for (int64_t id : start) {
    // A stored "7,3,7" becomes 7, 3, or just 7 if 3 is no contact label. If none survive, the
    // answer is empty; the search by name isn't tried again.
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    auto name = executor_label_name(db, id);
    if (!name) return db_fail(std::move(name.error()));
    if (name->has_value()) kept.push_back(id);
  }
  return kept;
}

}  // namespace orrimel
