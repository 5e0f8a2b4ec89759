/*
 * Builds and tears down the shared application state and carries out the locking of the database.
 * A lock that must consult the page goes through lock_after_handover: it looks at the slot, emits
 * a numbered request, waits until page_handed_over records that number or the time bound passes,
 * then calls lock_app, which empties the slot. start_lock_thread takes the same path on a detached
 * thread, counted so that the destructor can wait for it.
 */
#include "app/state.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "app/lock_steps.h"
#include "base/messages.h"
#include "db/db.h"
#include "db/settings.h"
#include "platform/events.h"

namespace orrimel {

AppState::AppState(std::filesystem::path data_folder_in, Services services_in,
                   std::optional<int64_t> last_change_id)
    : data_folder(std::move(data_folder_in)),
      database_path(data_folder / "orrimel.db"),
      services(services_in) {
  // services is already set here, which now() below needs to find the injected clock.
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
  // The password cache, list errors and needs_rewrite are left alone and carry over to the newly
  // opened database.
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
  // Lock threads are detached and use this object by reference, so the count is what keeps it
  // alive until they finish.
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
  // Matching against lock_reason_text keeps both directions on one set of texts; a new reason must
  // be added to this list too.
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
      // Drafts go first, so that the backup step runs on a database that already has them.
      lock_step_commit_drafts(*app.db.db);
    } catch (...) {
    }
    try {
      lock_step_backup(app, *app.db.db);
    } catch (...) {
    }
    app.db.db.reset();  // wipes the key and closes the connection
  }
  // The db mutex is released by now, so a listener that calls hold_db on this thread does not
  // deadlock.
  if (app.services.events == nullptr) return;
  try {
    app.services.events->emit("locked", reason ? Json(lock_reason_text(*reason)) : Json(nullptr));
  } catch (...) {
  }
}

namespace {

// The answer can be stale once the mutex is released, so lock_app checks the slot again.
bool slot_is_empty(AppState& app) {
  std::lock_guard lock(app.db.mutex);
  return app.db.db == nullptr;
}

// Sends the page a new handover request and waits for its answer, at most
// LOCK_HANDOVER_BOUND. Holds no lock while it waits; the event goes out with
// handover.mutex released, so a page that answers at once (on this thread)
// is heard.
void wait_for_page_handover(AppState& app) {
  if (app.services.events == nullptr) return;
  uint64_t request = 0;
  {
    std::lock_guard lock(app.handover.mutex);
    // Numbers start at 1, so the initial last_answer of 0 never passes for an answer.
    request = ++app.handover.last_request;
  }
  try {
    app.services.events->emit("locking", Json(request));
  } catch (...) {
    // The request did not go out, so waiting for its answer would only use up the bound.
    return;
  }
  auto bound = std::chrono::steady_clock::now() + LOCK_HANDOVER_BOUND;
  std::unique_lock lock(app.handover.mutex);
  // An answer that came before this wait satisfies the predicate at once, so no wake-up is lost.
  app.handover.answered.wait_until(lock, bound, [&] { return app.handover.last_answer >= request; });
}

}  // namespace

void lock_after_handover(AppState& app, std::optional<LockReason> reason) {
  std::lock_guard sequence(app.lock_sequence_mutex);
  if (slot_is_empty(app)) return;
  wait_for_page_handover(app);
  lock_app(app, reason);
}

void lock_with_reason(AppState& app, LockReason reason) { lock_after_handover(app, reason); }

void page_handed_over(AppState& app, uint64_t request) {
  {
    std::lock_guard lock(app.handover.mutex);
    // With last_request 5 and last_answer 3, answers 4 and 5 are accepted while 3 and 6 are
    // ignored.
    if (request > app.handover.last_request || request <= app.handover.last_answer) return;
    app.handover.last_answer = request;
  }
  app.handover.answered.notify_all();
}

void start_lock_thread(AppState& app, std::optional<LockReason> reason, std::function<void()> then) {
  {
    std::lock_guard lock(app.lock_threads_mutex);
    // Counted before the thread exists, so the destructor cannot see zero while one is still
    // starting.
    ++app.lock_threads_running;
  }
  try {
    std::thread([&app, reason, then = std::move(then)] {
      lock_after_handover(app, reason);
      if (then) then();
      // Notifying under the mutex keeps the destructor from destroying the condition variable
      // while this thread still uses it.
      std::lock_guard lock(app.lock_threads_mutex);
      --app.lock_threads_running;
      app.lock_threads_done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

Result<HeldDb> hold_db(AppState& app) {
  std::unique_lock lock(app.db.mutex);
  // The lock moves into the result, and lock_app needs the same mutex to empty the slot, so the
  // reference stays valid while the HeldDb lives.
  if (app.db.db) return HeldDb(std::move(lock), *app.db.db);
  lock.unlock();
  return fail(translate("locked"));
}

}  // namespace orrimel
