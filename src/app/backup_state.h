// "backup-state.json": the change-log id that the newest backup covers.
// Written compactly as {"last_change_id":N} or {"last_change_id":null}.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orrimel {

struct BackupState {
  std::optional<int64_t> last_change_id;
};

// Reads the text strictly: one JSON object, nothing but white space after
// it, "last_change_id" at most once and a signed 64-bit integer or null.
// Other members are ignored (and a missing field means none). nullopt when
// the text is not such a record.
std::optional<BackupState> parse_backup_state(std::string_view text);

// The compact text of the record.
std::string backup_state_text(const BackupState& state);

}  // namespace orrimel
