// The set-up hook: prepares the data folder, clears what an earlier run left
// behind and creates the one application state, locked.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include "app/state.h"
#include "base/result.h"
#include "platform/lock_signals.h"

namespace orrimel {

inline constexpr const char* EXPORT_TEMP_PREFIX = "export-in-progress-";
inline constexpr const char* REHEARSAL_PREFIX = "rehearsal-";
inline constexpr const char* CALENDAR_READING_MARKER = "calendar-reading";
inline constexpr const char* CALENDAR_PAUSED_MARKER = "calendar-paused";
inline constexpr const char* MIGRATION_KEY_ACCOUNT = "migration-key";

struct SetupOptions {
  // The home folder; nullopt reads $HOME (then the password database).
  std::optional<std::filesystem::path> home;
  // Starts the lock-notification watch; empty: nothing is watched.
  LockSignalStarter start_lock_signals;
  // Starts the three timer threads (test programs may leave them out).
  bool start_timers = true;
};

// HOME + "Library/Application Support" + the application identifier.
std::filesystem::path data_folder_for(const std::filesystem::path& home);

// Runs the set-up steps in their order. Fails only when the data folder
// cannot be resolved, created or made private (mode 0700); every other
// step ignores its own failure.
Result<std::unique_ptr<AppState>> setup_app(Services services, SetupOptions options);

}  // namespace orrimel
