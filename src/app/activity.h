// The activity clock and the three timer threads.
#pragma once
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace orrimel {

struct AppState;

inline constexpr std::chrono::seconds IDLE_WATCH_PERIOD{5};
inline constexpr std::chrono::seconds EXECUTOR_LIST_PERIOD{4};
inline constexpr std::chrono::seconds BACKUP_PERIOD{30};

// Sets last_activity to now under the activity lock. Never fails.
void touch_activity(AppState& app);

// Whole seconds from `since` to `now`, 0 when `now` is earlier.
uint64_t idle_seconds(MonoInstant since, MonoInstant now);

// One cycle of the idle watcher: notes under the db lock whether the
// database is open, then reads the clock under the activity lock (never both
// at once) and locks with the reason idle once auto_lock_minutes have passed,
// after the page's handover (lock_after_handover).
void idle_check(AppState& app);

// The bodies of the timer threads: sleep a whole period, then work, until
// the state is being destroyed (the application never destroys it).
void idle_watch_loop(AppState& app);
void executor_list_timer_loop(AppState& app);
void backup_timer_loop(AppState& app);

// Starts the three timer threads in the order idle watcher, executor-list
// timer, backup timer. Stops the process if a thread cannot be created.
void start_timer_threads(AppState& app);

}  // namespace orrimel
