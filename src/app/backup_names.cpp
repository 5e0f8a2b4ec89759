/*
 * Turns a Unix second into a backup's UTC file name and supplies the current second from the
 * system clock.
 */
#include "app/backup_names.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace orrimel {

std::string format_backup_file_name(int64_t unix_seconds) {
  std::time_t seconds = static_cast<std::time_t>(unix_seconds < 0 ? 0 : unix_seconds);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0; second 0 gives "Orrimel
  // 1970-01-01T00-00-00Z.ombackup".
  return fmt::format("Orrimel {:04}-{:02}-{:02}T{:02}-{:02}-{:02}Z.ombackup", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

int64_t current_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace orrimel
