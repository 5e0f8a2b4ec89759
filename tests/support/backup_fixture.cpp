/*
 * Sets up one simulated machine over test doubles and drives the application's own functions on
 * it. A new machine has nothing placed in the slot: create_database or unlock_here has to come
 * before the record helpers, which throw on an empty slot. Those helpers lock app->db.mutex
 * themselves, so a caller must not hold it. run_killed_at forks, so its child changes a copy of
 * the memory but the same files on disk, which the parent can then inspect.
 */
#include "support/backup_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "app/backups.h"
#include "app/key_change.h"
#include "app/restore.h"
#include "app/unlock.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/erasure.h"
#include "db/statement.h"
#include "platform/files.h"
#include "support/core_fixture.h"
#include "vault/keychain.h"

namespace orrimel::test {

namespace fs = std::filesystem;

// home is declared first and so built first, which lets data and secrets take their paths from it;
// HOME changes before AppState is made.
BackupMachine::BackupMachine(bool with_cloud_drive)
    : data(home.path() / "data"), secrets(home.path() / ".test-secret-store.json") {
  ::setenv("HOME", home.path().c_str(), 1);
  fs::create_directories(data);
  if (with_cloud_drive) fs::create_directories(cloud_drive());
  Services services;
  services.secrets = &secrets;
  services.prompt = &prompt;
  services.clock = &clock;
  app = std::make_unique<AppState>(data, services, std::nullopt);
}

// AppState was given pointers to secrets, prompt and clock, so it goes while they and the folders
// still exist.
BackupMachine::~BackupMachine() { app.reset(); }

fs::path BackupMachine::cloud_drive() const { return home.path() / ICLOUD_DRIVE_PATH; }
fs::path BackupMachine::backups_folder() const { return cloud_drive() / BACKUPS_FOLDER_NAME; }

void BackupMachine::create_database() {
  auto key = random_key_bytes();
  if (!key || !store_database_key(secrets, *key)) throw std::runtime_error("no key");
  place_db(*app, open_test_db(app->database_path, *key));
}

void BackupMachine::close_database() {
  std::lock_guard lock(app->db.mutex);
  app->db.db.reset();
}

void BackupMachine::become_new_machine() {
  close_database();
  fs::remove_all(data);
  fs::create_directories(data);
  fs::remove(secrets.file());
  std::lock_guard lock(app->last_backup_mutex);
  // The same AppState lives on across the change, so what it remembers of the last backup is
  // cleared by hand.
  app->last_backup = {};
}

Result<void> BackupMachine::unlock_here() {
  Reply answer = unlock(*app);
  if (!answer) return fail(answer.error());
  return {};
}

bool BackupMachine::unlocked() {
  std::lock_guard lock(app->db.mutex);
  return app->db.db != nullptr;
}

std::optional<DatabaseKey> BackupMachine::stored_key(const char* item) {
  auto value = keychain_get_password(secrets, item);
  if (!value) return std::nullopt;
  auto key = key_from_hex(*value);
  if (!key) return std::nullopt;
  return *key;
}

namespace {
// The caller holds app.db.mutex for as long as it uses the reference, since close_database
// destroys the Db under that mutex.
Db& slot_db(AppState& app) {
  if (!app.db.db) throw std::runtime_error("locked");
  return *app.db.db;
}
}  // namespace

int64_t BackupMachine::add_client(const std::string& first_name) {
  std::lock_guard lock(app->db.mutex);
  // The insert and the rowid query share one batch and one lock, so another helper's insert can't
  // change the id returned.
  auto id = write_batch(slot_db(*app), ChangeSource::Typed, [&](Db& db) -> DbResult<int64_t> {
    auto done = execute(db.connection(), "INSERT INTO contacts (first_name) VALUES (?1)", {first_name});
    if (!done) return db_fail(done.error());
    return query_int64(db.connection(), "SELECT last_insert_rowid()");
  });
  if (!id) throw std::runtime_error(db_error_message(id.error()));
  return *id;
}

void BackupMachine::erase_client(int64_t id) {
  std::lock_guard lock(app->db.mutex);
  auto erased = erase_record(slot_db(*app), "contacts", id, "erasure");
  if (!erased) throw std::runtime_error(db_error_message(erased.error()));
}

std::vector<std::string> BackupMachine::client_names() {
  std::lock_guard lock(app->db.mutex);
  auto st = Statement::prepare(slot_db(*app).connection(), "SELECT first_name FROM contacts ORDER BY id");
  if (!st) throw std::runtime_error(db_error_message(st.error()));
  std::vector<std::string> names;
  while (true) {
    auto row = st->step();
    if (!row) throw std::runtime_error(db_error_message(row.error()));
    if (!*row) break;
    names.push_back(st->column_text(0));
  }
  return names;
}

int64_t BackupMachine::count(const std::string& sql) {
  std::lock_guard lock(app->db.mutex);
  auto n = query_int64(slot_db(*app).connection(), sql);
  if (!n) throw std::runtime_error(db_error_message(n.error()));
  return *n;
}

Reply BackupMachine::call(const std::string& name, Json args) {
  auto reply = call_command(*app, name, std::move(args));
  if (!reply) throw std::runtime_error("unknown command " + name);
  return *reply;
}

std::vector<std::string> BackupMachine::listed_backups() {
  std::vector<std::string> names;
  auto list = list_backups(backups_folder());
  if (!list) throw std::runtime_error(backup_error_text(list.error()));
  for (const auto& b : *list) names.push_back(b.name);
  return names;
}

std::vector<std::string> BackupMachine::entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that can't be opened sets ec and gives an empty list, which leftover_working_files
  // relies on when there is no cloud drive.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> BackupMachine::leftover_working_files() const {
  std::vector<std::string> found;
  for (const auto& e : entries(data)) {
    if (e == "incoming.ombackup" || e.ends_with("-journal") || e.ends_with(".tmp") || e.ends_with(".partial")) {
      found.push_back("data/" + e);
    }
  }
  for (const auto& e : entries(backups_folder())) {
    if (e.ends_with(".partial") || e.ends_with("-journal") || e.ends_with(".tmp")) found.push_back("backups/" + e);
  }
  return found;
}

// For an operation of three steps, k = 0, 1 and 2 end the child with status 77 and answer true,
// while k = 3 lets it finish and answers false. Only the calling thread exists in the child, so op
// can't count on threads started earlier.
bool BackupMachine::run_killed_at(size_t k, const std::function<void()>& op, bool unlock_first) {
  constexpr int KILLED = 77;
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // This unlock runs before the hook is set, so its steps don't count towards k.
    if (unlock_first && !unlocked() && !unlock_here()) ::_exit(2);
    size_t seen = 0;
    ScopedStepHook hook([&](std::string_view) -> std::optional<int> {
      // _exit runs no destructors and flushes no streams, so files stay as a sudden stop leaves
      // them and the child doesn't delete the home it shares with the parent.
      if (seen++ == k) ::_exit(KILLED);
      return std::nullopt;
    });
    op();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and must not pass for one stopped at step k.
  if (!WIFEXITED(status)) throw std::runtime_error("child crashed");
  if (WEXITSTATUS(status) == 2) throw std::runtime_error("child could not unlock");
  return WEXITSTATUS(status) == KILLED;
}

bool opens_with(const fs::path& path, const DatabaseKey& key) {
  return open_keyed_connection(path, OpenMode::ReadOnly, key).has_value();
}

}  // namespace orrimel::test
