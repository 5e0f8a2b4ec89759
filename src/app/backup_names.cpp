#include "app/backup_names.h"

#include <chrono>

namespace orrimel {

// format_backup_file_name is defined with the other backup names
// (backups.cpp).

int64_t current_unix_seconds() {
  using namespace std::chrono;
  int64_t s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : s;
}

}  // namespace orrimel
