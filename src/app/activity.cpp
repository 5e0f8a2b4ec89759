/*
 * Locks an open database once it has been idle long enough, and runs periodic work on three timer
 * threads. Each thread repeats a full period of sliced sleep followed by one call of its work, so
 * the first run comes one period after the start. Activity reports and the idle check meet in
 * app.activity, guarded by activity_mutex.
 */
#include "app/activity.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/backup_step.h"
#include "app/executor_lists.h"
#include "app/state.h"

namespace orrimel {

void touch_activity(AppState& app) {
  MonoInstant now = app.now();
  std::lock_guard lock(app.activity_mutex);
  app.activity.last_activity = now;
}

uint64_t idle_seconds(MonoInstant since, MonoInstant now) {
  // A negative difference cast to uint64_t would become a huge idle time and lock at once, so an
  // earlier now counts as 0.
  if (now <= since) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

void idle_check(AppState& app) {
  bool open = false;
  {
    std::lock_guard lock(app.db.mutex);
    open = app.db.db != nullptr;
  }
  uint64_t minutes = 0;
  uint64_t idle = 0;
  {
    std::lock_guard lock(app.activity_mutex);
    minutes = app.activity.auto_lock_minutes;
    idle = idle_seconds(app.activity.last_activity, app.now());
  }
  // minutes * 60 saturates rather than wrapping for absurd settings.
  uint64_t limit = minutes > UINT64_MAX / 60 ? UINT64_MAX : minutes * 60;
  // With 5 minutes the limit is 300: 299 idle seconds leave the database open, 300 lock it. Both
  // mutexes are released by now, so neither is held during the handover.
  if (open && idle >= limit) lock_after_handover(app, LockReason::Idle);
}

namespace {

// Sleeps one whole period through the injected clock, in slices so that a
// state being destroyed is noticed within one slice. Answers false when the
// loop should end.
bool sleep_period(AppState& app, std::chrono::milliseconds period) {
  constexpr std::chrono::milliseconds SLICE{250};
  auto remaining = period;
  while (remaining.count() > 0) {
    if (app.stopping.load()) return false;
    // A 4 s period is slept as 16 slices of 250 ms; a shorter remainder is slept exactly.
    auto step = remaining < SLICE ? remaining : SLICE;
    app.clock().sleep_for(step);
    remaining -= step;
  }
  // Catches a stop that came during the last slice, so no work starts after it.
  return !app.stopping.load();
}

template <typename Work>
void timer_loop(AppState& app, std::chrono::milliseconds period, Work work) {
  while (sleep_period(app, period)) work();
}

}  // namespace

void idle_watch_loop(AppState& app) {
  timer_loop(app, IDLE_WATCH_PERIOD, [&] { idle_check(app); });
}

void executor_list_timer_loop(AppState& app) {
  timer_loop(app, EXECUTOR_LIST_PERIOD, [&] { refresh_executor_lists(app, RefreshMode::Periodic); });
}

void backup_timer_loop(AppState& app) {
  timer_loop(app, BACKUP_PERIOD, [&] { (void)backup_if_unlocked(app, BackupMode::Periodic); });
}

void start_timer_threads(AppState& app) {
  try {
    app.timer_threads.emplace_back([&app] { idle_watch_loop(app); });
    app.timer_threads.emplace_back([&app] { executor_list_timer_loop(app); });
    app.timer_threads.emplace_back([&app] { backup_timer_loop(app); });
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace orrimel
