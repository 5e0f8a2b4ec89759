#include "app/setup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/activity.h"
#include "app/backup_state.h"
#include "app/backups.h"
#include "calendar/calendar_read.h"
#include "platform/os_error.h"
#include "platform/secret_store.h"
#include "platform/working_files.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> resolve_home() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return fs::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::string> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // mode 0777 less the creation mask
  if (ec) return os_error_text(ec.value());
  while (chmod(folder.c_str(), 0700) != 0) {
    if (errno != EINTR) return os_error_text(errno);
  }
  return std::nullopt;
}

bool name_starts_with(const fs::path& entry, std::string_view prefix) {
  // The prefixes are ASCII, so a byte comparison agrees with a comparison
  // of the name read as UTF-8 with invalid bytes replaced.
  return entry.filename().native().starts_with(prefix);
}

template <typename Each>
void for_each_entry(const fs::path& folder, Each each) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    each(it->path());
  }
}

void remove_export_leftovers(const fs::path& folder) {
  for_each_entry(folder, [](const fs::path& entry) {
    std::error_code ec;
    if (name_starts_with(entry, EXPORT_TEMP_PREFIX)) fs::remove(entry, ec);
  });
}

void pause_interrupted_calendar_read(const fs::path& folder) {
  std::error_code ec;
  const fs::path marker = folder / CALENDAR_READING_MARKER;
  (void)fs::status(marker, ec);
  if (ec) return;
  std::fputs("calendar: the last read didn't end; pausing calendar reading\n", stderr);
  fs::rename(marker, folder / CALENDAR_PAUSED_MARKER, ec);
}

// Every entry whose name begins "rehearsal-" goes with everything inside,
// except a plain file, which stays. The entry's own type decides: a symbolic
// link (to a folder, to a file, or to nothing) is removed as a link and never
// followed.
void remove_rehearsal_folders(const fs::path& folder) {
  for_each_entry(folder, [](const fs::path& entry) {
    std::error_code ec;
    if (!name_starts_with(entry, REHEARSAL_PREFIX)) return;
    const fs::file_status own = fs::symlink_status(entry, ec);
    if (ec || fs::is_regular_file(own)) return;
    fs::remove_all(entry, ec);
  });
}

std::optional<int64_t> read_last_change_id(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto state = parse_backup_state(text.str());
  if (!state) return std::nullopt;
  return state->last_change_id;
}

}  // namespace

fs::path data_folder_for(const fs::path& home) {
  return home / "Library" / "Application Support" / APP_IDENTIFIER;
}

Result<std::unique_ptr<AppState>> setup_app(Services services, SetupOptions options) {
  // 1. The data folder.
  std::optional<fs::path> home = options.home ? options.home : resolve_home();
  if (!home) return fail("the home folder could not be found");
  const fs::path folder = data_folder_for(*home);
  // 2. Created and private.
  if (auto error = make_private_folder(folder)) return fail(*error);
  // 3. Temporary export files, and every working file a write left outside
  // the data folder.
  remove_export_leftovers(folder);
  const bool working_leftovers_kept = remove_working_file_leftovers(folder);
  // 4. An interrupted calendar read pauses calendar reading.
  pause_interrupted_calendar_read(folder);
  // 5. The secret-store item of older versions.
  if (services.secrets != nullptr) services.secrets->delete_password(MIGRATION_KEY_ACCOUNT);
  // 6. Leftover working folders.
  remove_rehearsal_folders(folder);
  // 7. What the newest backup covers.
  std::optional<int64_t> last_change_id = read_last_change_id(folder / BACKUP_STATE_FILE);
  // 8. The state, locked, with the activity clock at now.
  auto app = std::make_unique<AppState>(folder, services, last_change_id);
  app->working_leftovers_kept = working_leftovers_kept;
  // 10. The lock notifications: each starts its own lock thread.
  if (options.start_lock_signals) {
    AppState* state = app.get();
    app->lock_signals = options.start_lock_signals([state](LockReason reason) { start_lock_thread(*state, reason); });
  }
  // 11. The timer threads.
  if (options.start_timers) start_timer_threads(*app);
  return app;
}

}  // namespace orrimel
