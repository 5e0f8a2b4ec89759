// Labels: short named tags with a colour for clients ("contact") or for
// sessions ("session"), and the writers that put them on records.
//
// Writers keep: names trimmed and never empty; within one kind no two names
// equal after the engine's lower() (A to Z only); every stored colour one of
// LABEL_COLOURS. Each writer is one typed write batch; the caller holds the
// database lock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/error.h"

namespace orrimel {

class Db;

struct Label {
  int64_t id = 0;
  std::string name;
  std::optional<std::string> colour;
  std::string applies_to;  // "contact" or "session"
};

// {"id", "name", "colour", "applies_to"}.
Json write_label(const Label& label);

// Every label, client labels first, then by lower(name).
DbResult<std::vector<Label>> list_labels(Db& db);

// Every label with "uses": live clients or live sessions that carry it.
DbResult<Json> list_label_uses(Db& db);

// Creates a label, or answers the existing one of that kind whose name
// matches ignoring A to Z case. A new label's colour is LABEL_COLOURS at
// (labels of that kind) mod 7.
DbResult<Label> insert_label(Db& db, const std::string& name, const std::string& applies_to);

DbResult<void> rename_label(Db& db, int64_t id, const std::string& name);
DbResult<void> recolour_label(Db& db, int64_t id, const std::string& colour);

// Deletes a label with its uses, keeping the executor-list label choice
// consistent; refuses to delete the last executor-list label while an
// executor-list service is chosen.
DbResult<void> remove_label(Db& db, int64_t id);

DbResult<void> toggle_client_label(Db& db, int64_t contact_id, int64_t label_id, bool on);
DbResult<void> toggle_session_label(Db& db, int64_t session_id, int64_t label_id, bool on);

// The fixed text of refusing to delete the last executor-list label.
inline constexpr const char* LAST_EXECUTOR_LABEL_TEXT =
    "This label decides who's on your executor contact lists. Choose another label for them "
    "in Settings \u203a Executors before deleting it.";

}  // namespace orrimel
