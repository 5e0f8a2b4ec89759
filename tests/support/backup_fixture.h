// One machine for the backup, key-change and restore tests: a temporary HOME
// with the cloud-drive folder, a data folder, the file secret store, the
// scripted prompt, a wall clock the test sets, and an AppState over them.
// The test process's HOME is pointed at the machine's home.
//
// unlock_here() runs the unlock command's work (prompt, settling, key,
// open, tidying); the fault tables use it as "the next unlock".
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state.h"
#include "base/json.h"
#include "base/result.h"
#include "db/key.h"
#include "platform/clock.h"
#include "support/file_secret_store.h"
#include "support/scripted_prompt.h"
#include "support/store_fixture.h"

namespace orrimel::test {

class WallClock final : public Clock {
 public:
  MonoInstant now() override { return MonoClock::now(); }
  void sleep_for(std::chrono::milliseconds d) override {}
  int64_t unix_seconds() override { return seconds.load(); }
  std::atomic<int64_t> seconds{1718452800};  // 2024-06-15T12:00:00Z
};

class BackupMachine {
 public:
  explicit BackupMachine(bool with_cloud_drive = true);
  ~BackupMachine();

  TempDir home;
  std::filesystem::path data;
  FileSecretStore secrets;
  ScriptedPrompt prompt;
  WallClock clock;
  std::unique_ptr<AppState> app;

  std::filesystem::path cloud_drive() const;
  std::filesystem::path backups_folder() const;

  // A new key in the secret store and a new database in the slot.
  void create_database();
  // Empties the slot without the on-lock steps.
  void close_database();
  // A new machine: the slot emptied, the data folder and the secret store
  // gone; the cloud drive stays.
  void become_new_machine();
  // unlock; its error text, or the Db placed.
  Result<void> unlock_here();

  bool unlocked();
  std::optional<DatabaseKey> stored_key(const char* item);

  // Record helpers on the open database (they throw on failure).
  int64_t add_client(const std::string& first_name);
  void erase_client(int64_t id);
  std::vector<std::string> client_names();
  int64_t count(const std::string& sql);

  // Commands through the router.
  Reply call(const std::string& name, Json args = Json::object());

  // Names in the backups folder as list_backups gives them.
  std::vector<std::string> listed_backups();
  // Every entry of a folder, sorted.
  static std::vector<std::string> entries(const std::filesystem::path& folder);

  // The working files a stopped operation can leave behind (the incoming
  // file, journals, temporary and partial files) in the data and backups
  // folders, with their folder's name first ("data/incoming.ombackup").
  std::vector<std::string> leftover_working_files() const;

  // Runs `op` in a child process whose step hook ends the process at step
  // `k` (0-based); the child first unlocks when locked, unless told not to.
  // Answers true when the child stopped there, false when the operation
  // ended before reaching step k.
  bool run_killed_at(size_t k, const std::function<void()>& op, bool unlock_first = true);
};

// True when `key` opens the file (read-only).
bool opens_with(const std::filesystem::path& path, const DatabaseKey& key);

}  // namespace orrimel::test
