// The one application state. Every handler, timer thread and lock trigger
// reaches the database, the last backup and the activity clock through it.
//
// Lock order: lock_sequence, then database_files, then db, then last_backup,
// then activity. A thread holding a later lock never takes an earlier one.
// executor_writer is taken inside activity (apply_auto_lock_setting) and
// otherwise never together with db. handover.mutex is a leaf: nothing else is
// taken while it is held.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/clock.h"
#include "platform/lock_signals.h"

namespace orrimel {

class Db;  // src/db/db.h
class SecretStore;
class DeviceOwnerPrompt;
class EventSink;
class Desktop;
class Panels;
class AsyncRuntime;
class CalendarSource;
class PagePrinter;

inline constexpr const char* APP_IDENTIFIER = "org.orrimel.app";

struct LastBackup {
  std::optional<int64_t> last_change_id;
  std::optional<std::string> last_error;
};

struct ActivityClock {
  uint64_t auto_lock_minutes = 10;
  MonoInstant last_activity{};
};

// The executor-list refresh state, behind executor_writer_mutex (the writer
// lock). Created empty; see refresh_executor_lists for who changes what.
struct ExecutorWriterState {
  // Why no list is being written at all; none after a pass that got content
  // or found no service chosen.
  std::optional<std::string> problem;
  // The list fingerprint of the file last written successfully, per list.
  std::map<int64_t, std::array<uint8_t, 32>> written_fingerprints;
  // List passwords read from the secret store or just made; kept for the
  // life of the process (locking does not clear them).
  std::map<int64_t, std::string> password_cache;
  // The error of the last failed write of a list; removed when one succeeds.
  std::map<int64_t, std::string> list_errors;
  // The content fingerprint recorded by the last pass that got content.
  std::optional<std::array<uint8_t, 32>> pending_fingerprint;
  // A content fingerprint has been recorded since the database was opened.
  bool seen = false;
  // The next periodic pass writes every list.
  bool needs_rewrite = false;
};

// The platform services a handler may use. Owned outside AppState; the
// application wires the real ones, test programs their own.
struct Services {
  SecretStore* secrets = nullptr;
  DeviceOwnerPrompt* prompt = nullptr;
  EventSink* events = nullptr;
  Desktop* desktop = nullptr;
  Clock* clock = nullptr;
  AsyncRuntime* runtime = nullptr;
  // The user's calendars; none reads as a machine without a calendar service.
  CalendarSource* calendar = nullptr;
  // Open and save panels; none where there is no desktop (a panel then
  // cannot be shown).
  Panels* panels = nullptr;
  // Prints the window's page to PDF; none where there is no web view.
  PagePrinter* printer = nullptr;
};

// The longest a lock the page did not ask for waits for the page to hand
// over what its editors hold.
inline constexpr std::chrono::milliseconds LOCK_HANDOVER_BOUND{1000};

// The page's handover before a lock it did not ask for: each request has a
// number, sent with the "locking" event; the page answers it with the
// command handed_over. Behind `mutex`, a leaf lock.
struct LockHandover {
  std::mutex mutex;
  std::condition_variable answered;
  // The number of the last request sent to the page; 0 before the first.
  uint64_t last_request = 0;
  // The highest request number the page has answered.
  uint64_t last_answer = 0;
};

// The database slot: an open Db while unlocked, empty while locked.
struct DbSlot {
  std::mutex mutex;
  std::unique_ptr<Db> db;
};

struct AppState {
  AppState(std::filesystem::path data_folder, Services services,
           std::optional<int64_t> last_change_id);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const std::filesystem::path data_folder;
  const std::filesystem::path database_path;
  const Services services;

  // The one rule that orders unlock, restore and key change: held by each
  // of them from before it touches or opens the database's files until its
  // database is in the slot (an unlock from its settling, after the prompt;
  // a restore from before its first file, after the prompt; a key change for
  // its whole run), and by the removal of leftover working files. So an
  // unlock never opens a file that another is about to move aside, and never
  // puts its database over a newer one. Never held across a prompt.
  std::mutex database_files_mutex;

  // Held by a lock the page did not ask for from its look at the slot,
  // through the page's handover, to the end of its lock; so locks that come
  // together ask the page once, and each later one finds the slot empty.
  std::mutex lock_sequence_mutex;
  LockHandover handover;

  DbSlot db;

  std::mutex last_backup_mutex;
  LastBackup last_backup;

  std::mutex activity_mutex;
  ActivityClock activity;

  std::mutex executor_writer_mutex;
  ExecutorWriterState executor_writer;

  // Calendar reads and listings in progress (no lock; sequentially
  // consistent): the first one in writes the calendar-reading marker, the
  // last one out removes it.
  std::atomic<uint64_t> calendar_readers{0};

  // A working file a crash left outside the data folder is still there, its
  // folder not found at the last sweep (remove_working_file_leftovers): the
  // executor refresh sweeps again at each pass until it is gone.
  std::atomic<bool> working_leftovers_kept{false};

  // The injected clock, or the system's monotonic clock when none is set.
  Clock& clock() const;
  MonoInstant now() const;

  // Background work started by setup_app. The application keeps its state
  // for the whole run; the destructor (test programs) stops the watch, asks
  // the timer threads to stop, joins them and waits for every lock thread
  // started by a notification.
  std::unique_ptr<LockSignalWatch> lock_signals;
  std::atomic<bool> stopping{false};
  std::vector<std::thread> timer_threads;
  std::mutex lock_threads_mutex;
  std::condition_variable lock_threads_done;
  int lock_threads_running = 0;
};

// Locks the application with an optional reason. Never fails; any thread.
void lock_app(AppState& app, std::optional<LockReason> reason);

// A lock the page did not ask for (sleep, screen lock, a switch of user, the
// idle watcher, quitting): when the application is unlocked, first sends the
// page "locking" with a new request number and waits, holding no lock but
// lock_sequence, until the page answers it with handed_over or
// LOCK_HANDOVER_BOUND has passed (at once when there is no page to ask);
// then lock_app. Does nothing when already locked. Blocks the calling
// thread, so the thread that serves the page's calls must not call it (it
// uses start_lock_thread).
void lock_after_handover(AppState& app, std::optional<LockReason> reason);
// The body of a thread started by a lock notification: lock_after_handover.
void lock_with_reason(AppState& app, LockReason reason);

// Starts a detached thread that runs lock_after_handover and then `then` (on
// that thread); the handler of the lock notifications, and the way the
// thread that serves the page locks on quitting without waiting.
void start_lock_thread(AppState& app, std::optional<LockReason> reason, std::function<void()> then = {});

// The page's answer to handover request `request`: wakes the lock waiting
// for it. An answer to no request sent, or to an older one, changes nothing.
void page_handed_over(AppState& app, uint64_t request);

// Loads auto_lock_minutes into the activity clock (last activity = now) and
// clears the executor-list writer's fingerprints, under the activity lock
// with the executor-writer lock nested inside it. Never fails: a failed read
// leaves the minutes as they were. Run after every live open, before the Db
// is placed in the slot (or, during a key change, while holding db).
void apply_auto_lock_setting(AppState& app, Db& db);
// The same step under the name the later subsystems use.
inline void prepare_after_unlock(AppState& app, Db& db) { apply_auto_lock_setting(app, db); }

// The payload text of a reason ("sleep", "screen_locked", ...).
const char* lock_reason_text(LockReason reason);
// The reason of a payload text; nullopt for any other text.
std::optional<LockReason> lock_reason_from_text(std::string_view text);

// The db lock, held for this object's life, with the open database under it.
class HeldDb {
 public:
  HeldDb(std::unique_lock<std::mutex> lock, Db& db) : lock_(std::move(lock)), db_(&db) {}
  Db& db() const { return *db_; }

 private:
  std::unique_lock<std::mutex> lock_;
  Db* db_;
};

// Takes the db lock and answers the open database under it, or, while the
// application is locked, the "locked" text (the lock is then released before
// it answers). The one way app code answers "locked".
Result<HeldDb> hold_db(AppState& app);

}  // namespace orrimel
