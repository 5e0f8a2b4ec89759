// The client labels that decide who is on the executors' contact lists, and
// the reader of comma-joined id lists.
//
// The database readers run on an open Db while the caller holds the
// database lock; they only read.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"

namespace orrimel {

class Db;

// One step over a text split at every comma, starting at `position` (a byte
// offset, advanced past each piece consumed): the next piece that reads as a
// signed 64-bit decimal integer (an optional "+" or "-", then digits only; no
// trimming). Pieces that do not read are skipped. None once the text is used
// up; never fails.
std::optional<int64_t> next_concat_id(std::string_view text, size_t& position);

// Every id of a comma-joined text, in order, through next_concat_id.
std::vector<int64_t> parse_concat_ids(std::string_view text);

// The ids stored in `executor_label_ids` (each piece trimmed of white space,
// unreadable pieces skipped; present but empty gives an empty list); when
// absent, the one id of `executor_label_id` when its whole text is an
// integer; otherwise none.
DbResult<std::optional<std::vector<int64_t>>> stored_executor_label_ids(Db& db);

// The name of the contact label with this id, or none.
DbResult<std::optional<std::string>> executor_label_name(Db& db, int64_t id);

// The client-label ids that decide who is on the executor contact lists: the
// stored ids, or when none are stored the lowest-id contact label named
// "current client" or "current clients" (trimmed, lower-cased by the
// engine); duplicates dropped (first occurrence kept) and ids that name no
// contact label dropped. Order is kept.
DbResult<std::vector<int64_t>> effective_executor_label_ids(Db& db);

}  // namespace orrimel
