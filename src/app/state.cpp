#include "app/state.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "app/lock_steps.h"
#include "db/db.h"
#include "db/settings.h"
#include "platform/events.h"

namespace orrimel {

AppState::AppState(std::filesystem::path data_folder_in, Services services_in,
                   std::optional<int64_t> last_change_id)
    : data_folder(std::move(data_folder_in)),
      database_path(data_folder / "orrimel.db"),
      services(services_in) {
  last_backup.last_change_id = last_change_id;
  activity.auto_lock_minutes = 10;
  activity.last_activity = now();
}

void apply_auto_lock_setting(AppState& app, Db& db) {
  std::lock_guard activity(app.activity_mutex);
  app.activity.last_activity = app.now();
  auto stored = get_setting(db, "auto_lock_minutes");
  if (stored) app.activity.auto_lock_minutes = auto_lock_minutes_or_default(*stored);
  std::lock_guard writer(app.executor_writer_mutex);
  app.executor_writer.written_fingerprints.clear();
  app.executor_writer.pending_fingerprint.reset();
  app.executor_writer.seen = false;
}

AppState::~AppState() {
  stopping.store(true);
  lock_signals.reset();
  for (auto& t : timer_threads) {
    if (t.joinable()) t.join();
  }
  std::unique_lock lock(lock_threads_mutex);
  lock_threads_done.wait(lock, [this] { return lock_threads_running == 0; });
}

Clock& AppState::clock() const { return services.clock != nullptr ? *services.clock : system_clock(); }

MonoInstant AppState::now() const { return clock().now(); }

const char* lock_reason_text(LockReason reason) {
  switch (reason) {
    case LockReason::Sleep:
      return "sleep";
    case LockReason::ScreenLocked:
      return "screen_locked";
    case LockReason::UserSwitched:
      return "user_switched";
    case LockReason::Idle:
      return "idle";
  }
  return "idle";
}

std::optional<LockReason> lock_reason_from_text(std::string_view text) {
  for (LockReason reason : {LockReason::Sleep, LockReason::ScreenLocked, LockReason::UserSwitched, LockReason::Idle}) {
    if (text == lock_reason_text(reason)) return reason;
  }
  return std::nullopt;
}

void lock_app(AppState& app, std::optional<LockReason> reason) {
  {
    std::lock_guard lock(app.db.mutex);
    if (!app.db.db) return;
    // Neither step may stop the lock, whatever it does.
    try {
      lock_step_commit_drafts(*app.db.db);
    } catch (...) {
    }
    try {
      lock_step_backup(app, *app.db.db);
    } catch (...) {
    }
    app.db.db.reset();  // wipes the key and closes the connection
  }
  if (app.services.events == nullptr) return;
  try {
    app.services.events->emit("locked", reason ? Json(lock_reason_text(*reason)) : Json(nullptr));
  } catch (...) {
  }
}

void lock_with_reason(AppState& app, LockReason reason) { lock_app(app, reason); }

void start_lock_thread(AppState& app, LockReason reason) {
  {
    std::lock_guard lock(app.lock_threads_mutex);
    ++app.lock_threads_running;
  }
  try {
    std::thread([&app, reason] {
      lock_with_reason(app, reason);
      std::lock_guard lock(app.lock_threads_mutex);
      --app.lock_threads_running;
      app.lock_threads_done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace orrimel
