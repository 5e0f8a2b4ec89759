// Backup file names: "Orrimel " + the UTC time as YYYY-MM-DDTHH-MM-SS + "Z"
// + ".ombackup". The same text also dates the recovery-key confirmation.
#pragma once
#include <cstdint>
#include <string>

namespace orrimel {

// The name for a Unix second; a second before 1970 counts as 0.
std::string format_backup_file_name(int64_t unix_seconds);

// The current Unix second of the wall clock.
int64_t current_unix_seconds();

}  // namespace orrimel
