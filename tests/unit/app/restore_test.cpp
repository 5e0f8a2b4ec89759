// Restore from a listed backup and from a sent file, on this machine and a
// new one, with another key; and a failure or a process kill at every step
// followed by the next unlock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "app/backup_step.h"
#include "app/backups.h"
#include "app/key_change.h"
#include "app/restore.h"
#include "app/unlock.h"
#include "db/db.h"
#include "db/settings.h"
#include "db/statement.h"
#include "platform/files.h"
#include "records/client_fields.h"
#include "support/backup_fixture.h"
#include "support/core_fixture.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;
using test::BackupMachine;

const std::string IO = "Input/output error (os error 5)";

class Restore : public ::testing::Test {
 protected:
  BackupMachine m;
  DatabaseKey key;
  std::string backup;  // holds Ada and Bea
  int64_t entries_in_backup = 0;
  int64_t entries_now = 0;

  void SetUp() override {
    m.create_database();
    key = *m.stored_key("database-key");
    m.add_client("Ada");
    int64_t bea = m.add_client("Bea");
    backup = backup_if_unlocked(*m.app, BackupMode::Forced).made.name;
    ASSERT_FALSE(backup.empty());
    entries_in_backup = m.count("SELECT count(*) FROM change_log");
    // After the backup: Bea erased for good, Cid added.
    m.erase_client(bea);
    m.add_client("Cid");
    entries_now = m.count("SELECT count(*) FROM change_log");
    m.clock.seconds += 60;
  }

  std::optional<std::string> setting(const char* name) {
    std::lock_guard lock(m.app->db.mutex);
    return *get_setting(*m.app->db.db, name);
  }

  std::vector<std::string> kept_files() {
    std::vector<std::string> kept;
    for (const auto& e : BackupMachine::entries(m.data)) {
      if (e.find(".before-restore-") != std::string::npos) kept.push_back(e);
    }
    return kept;
  }
  // The kept database files themselves, without their companions.
  size_t kept_databases() {
    size_t n = 0;
    for (const auto& e : kept_files()) n += !e.ends_with("-wal") && !e.ends_with("-shm");
    return n;
  }

  // Back to the state before the restore: Ada and Cid, Bea erased.
  void start_again() {
    m.close_database();
    fs::remove_all(m.backups_folder());
    m.become_new_machine();
    SetUp();
  }

  Reply restore_file(std::vector<uint8_t> bytes, std::map<std::string, std::string> headers) {
    RawBody body{std::move(bytes), std::move(headers)};
    return *test::call_command_raw(*m.app, "restore_file", std::move(body));
  }
};

TEST_F(Restore, FromAListedBackupWhileUnlocked) {
  Reply answer = m.call("restore", {{"name", backup}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["schema_version"], 8);
  EXPECT_EQ(m.prompt.asked(), std::vector<std::string>{"restore your client records from a backup"});
  EXPECT_TRUE(m.unlocked());
  // Bea was erased after the backup was taken and stays erased.
  EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
  EXPECT_EQ(m.count("SELECT count(*) FROM erasures"), 1);
  EXPECT_EQ(m.count("SELECT count(*) FROM change_log WHERE table_name = 'contacts' AND erased = 0 AND "
                    "row_id = (SELECT row_id FROM erasures)"),
            0);
  EXPECT_EQ(setting("last_restored_from"), backup);
  EXPECT_EQ(m.listed_backups().size(), 2u);  // the safety backup
  EXPECT_EQ(kept_files().size(), 1u);
  EXPECT_FALSE(fs::exists(m.data / "db.restoring"));
  EXPECT_TRUE((*m.call("status"))["backup"]["pending"]);
}

TEST_F(Restore, WhileLockedReadsTheReplacedDatabasesErasures) {
  m.close_database();
  Reply answer = m.call("restore", {{"name", backup}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
  EXPECT_EQ(m.listed_backups().size(), 1u);  // no safety backup while locked
}

TEST_F(Restore, TheSafetyBackupsThinningCannotTakeTheChosenBackup) {
  // The chosen backup is so old that the safety backup's thinning removes it.
  m.clock.seconds += 86400LL * 3000;
  Reply answer = m.call("restore", {{"name", backup}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
  EXPECT_EQ(m.listed_backups().size(), 1u);
}

TEST_F(Restore, OnANewMachineWithTheRecoveryKey) {
  m.become_new_machine();
  EXPECT_EQ(m.call("restore", {{"name", backup}}).error(), "Enter the recovery key to restore on this computer.");
  EXPECT_EQ(m.call("restore", {{"name", backup}, {"recoveryKey", "  "}}).error(),
            "Enter the recovery key to restore on this computer.");
  Reply answer = m.call("restore", {{"name", backup}, {"recoveryKey", " " + format_recovery_key(key) + "\n"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(*m.stored_key("database-key") == key);
  EXPECT_TRUE(kept_files().empty());
  EXPECT_EQ(m.client_names(), (std::vector<std::string>{"Ada", "Bea"}));
}

TEST_F(Restore, ABackupUnderAnotherKey) {
  m.close_database();
  m.become_new_machine();
  m.create_database();  // another key
  EXPECT_EQ(m.call("restore", {{"name", backup}}).error(),
            "This backup was made with a different key, or it isn't an Orrimel backup. Enter the recovery key that "
            "was saved when it was made.");
  Reply answer = m.call("restore", {{"name", backup}, {"recoveryKey", format_recovery_key(key)}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(*m.stored_key("database-key") == key);
  EXPECT_EQ(kept_files().size(), 1u);
}

TEST_F(Restore, RefusesNamesThatAreNoBackup) {
  for (std::string name : {"." + backup + ".icloud", "../" + backup, std::string("notes.txt"), "." + backup}) {
    EXPECT_EQ(m.call("restore", {{"name", name}}).error(), name + " isn't an Orrimel backup.");
  }
  EXPECT_EQ(m.call("restore", {{"name", backup}, {"recoveryKey", "nonsense"}}).error().rfind(
                "That recovery key isn't right: ", 0),
            0u);
  EXPECT_TRUE(m.prompt.asked().empty());
}

TEST_F(Restore, FromASentFile) {
  std::vector<uint8_t> bytes = test::read_bytes(m.backups_folder() / backup);
  EXPECT_EQ(restore_file({}, {}).error(), "That file is empty or too large to be an Orrimel backup.");
  EXPECT_EQ(m.call("restore_file", {{"name", "x"}}).error(), "No backup file was received.");
  EXPECT_EQ(restore_file(bytes, {{"x-recovery-key", "ABC"}}).error().rfind("That recovery key isn't right: ", 0), 0u);
  EXPECT_TRUE(m.prompt.asked().empty());
  EXPECT_FALSE(fs::exists(m.data / "incoming.ombackup"));

  ASSERT_FALSE(m.prompt.enqueue(Json::array({"cancel"})));
  EXPECT_EQ(restore_file(bytes, {}).error(), "Unlock was cancelled.");
  EXPECT_FALSE(fs::exists(m.data / "incoming.ombackup"));
  EXPECT_EQ(m.client_names(), (std::vector<std::string>{"Ada", "Cid"}));

  Reply answer = restore_file(bytes, {{"x-file-name", "My%20old%2x%2Fbackup.ombackup"}, {"x-recovery-key", "   "}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(setting("last_restored_from"), "My old%2x/backup.ombackup");
  EXPECT_FALSE(fs::exists(m.data / "incoming.ombackup"));
  EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});

  ASSERT_TRUE(restore_file(bytes, {{"x-file-name", "caf\xC3\xA9"}}));
  EXPECT_EQ(setting("last_restored_from"), "a chosen file");
  ASSERT_TRUE(restore_file(bytes, {}));
  EXPECT_EQ(setting("last_restored_from"), "a chosen file");
}

// Stops the first thread that reaches `step` until release(); other steps
// and threads pass.
class StepGate {
 public:
  explicit StepGate(std::string step)
      : step_(std::move(step)), hook_([this](std::string_view s) -> std::optional<int> {
          seen_step(s);
          return std::nullopt;
        }) {}
  ~StepGate() { release(); }
  // Waits until a thread is held at the step (false after five seconds).
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool saw(const std::string& step) {
    std::lock_guard lock(mutex_);
    return std::find(seen_.begin(), seen_.end(), step) != seen_.end();
  }

 private:
  void seen_step(std::string_view s) {
    std::unique_lock lock(mutex_);
    seen_.emplace_back(s);
    if (s != step_ || held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  std::string step_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  bool held_ = false;
  bool released_ = false;
  ScopedStepHook hook_;
};

// Waits until `done` holds, for at most five seconds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// A second restore_file while one asks the device owner is refused before it
// writes anything; one that comes while the first works with its incoming
// file waits, so the first restores exactly the file it was sent.
TEST_F(Restore, TwoSentFilesAtOnce) {
  std::vector<uint8_t> good = test::read_bytes(m.backups_folder() / backup);
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  const std::string reason = "restore your client records from a backup";

  // The first asks and is held there; the second asks too.
  ASSERT_FALSE(m.prompt.enqueue(Json::array({Json{{"hold", true}}})));
  auto first = std::async(std::launch::async, [&] { return restore_file(good, {}); });
  ASSERT_TRUE(eventually([&] { return m.prompt.open_prompts() == 1; }));
  Reply second = restore_file(cut, {});
  EXPECT_EQ(second.error(), "Orrimel is already asking for your password. Finish that first.");
  m.prompt.release();
  Reply answer = first.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
  EXPECT_FALSE(fs::exists(m.data / "incoming.ombackup"));

  // The first is held at its check; the second has asked and waits.
  start_again();
  good = test::read_bytes(m.backups_folder() / backup);
  cut.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  const size_t asked_before = m.prompt.asked().size();
  Reply held_answer;
  {
    StepGate gate("restore.check");
    auto held = std::async(std::launch::async, [&] { return restore_file(good, {}); });
    ASSERT_TRUE(gate.wait_held());
    auto behind = std::async(std::launch::async, [&] { return restore_file(cut, {}); });
    ASSERT_TRUE(eventually([&] { return m.prompt.asked().size() == asked_before + 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(test::read_bytes(m.data / "incoming.ombackup"), good);
    gate.release();
    held_answer = held.get();
    EXPECT_FALSE(behind.get());
  }
  ASSERT_TRUE(held_answer) << held_answer.error();
  EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
  EXPECT_FALSE(fs::exists(m.data / "incoming.ombackup"));
  EXPECT_FALSE(fs::exists(m.data / "db.restoring"));
}

// The chosen file changing or the working copy going away during a restore
// never installs an empty database: the check reads the working copy, and
// the copy is opened without being created.
TEST_F(Restore, OnlyTheCheckedCopyIsInstalled) {
  struct Case {
    const char* step;
    std::function<void()> act;
  };
  fs::path chosen;
  const std::vector<Case> cases = {
      {"restore.copy", [&] { std::ofstream(chosen, std::ios::binary | std::ios::trunc); }},
      {"restore.open", [&] { fs::remove(m.data / "db.restoring"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    start_again();
    chosen = m.backups_folder() / backup;
    Reply answer;
    {
      ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
        if (s == c.step) c.act();
        return std::nullopt;
      });
      answer = restore_from_backup(*m.app, chosen, backup, std::nullopt);
    }
    EXPECT_FALSE(answer);
    EXPECT_FALSE(m.unlocked() && m.client_names().empty());
    m.close_database();
    ASSERT_TRUE(m.unlock_here());
    EXPECT_EQ(m.client_names(), (std::vector<std::string>{"Ada", "Cid"}));
    EXPECT_FALSE(fs::exists(m.data / "db.restoring"));
  }
}

// Unlock and restore are ordered: a restore behind a held unlock waits and
// then replaces what the unlock opened; an unlock behind a held restore
// answers the restored database and opens nothing of its own. Either way
// the slot ends with the restored database and later writes stay.
TEST_F(Restore, UnlockAndRestoreOverlapping) {
  struct Case {
    const char* name;
    const char* held_step;
    bool unlock_first;
  };
  for (const Case& c : {Case{"a restore behind a held unlock", "unlock.remove_leftovers", true},
                        Case{"an unlock behind a held restore", "restore.move_in", false}}) {
    SCOPED_TRACE(c.name);
    start_again();
    m.close_database();
    const size_t asked_before = m.prompt.asked().size();
    Reply unlocked;
    Reply restored;
    {
      StepGate gate(c.held_step);
      auto do_unlock = [&] { return unlock(*m.app); };
      auto do_restore = [&] { return restore_from_backup(*m.app, m.backups_folder() / backup, backup, std::nullopt); };
      auto held = c.unlock_first ? std::async(std::launch::async, do_unlock)
                                 : std::async(std::launch::async, do_restore);
      ASSERT_TRUE(gate.wait_held());
      auto behind = c.unlock_first ? std::async(std::launch::async, do_restore)
                                   : std::async(std::launch::async, do_unlock);
      ASSERT_TRUE(eventually([&] { return m.prompt.asked().size() == asked_before + 2; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      gate.release();
      (c.unlock_first ? unlocked : restored) = held.get();
      (c.unlock_first ? restored : unlocked) = behind.get();
    }
    ASSERT_TRUE(unlocked) << unlocked.error();
    ASSERT_TRUE(restored) << restored.error();
    if (!c.unlock_first) EXPECT_EQ(*unlocked, *restored);
    EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
    m.add_client("Dan");
    m.close_database();
    ASSERT_TRUE(m.unlock_here());
    EXPECT_EQ(m.client_names(), (std::vector<std::string>{"Ada", "Dan"}));
  }
}

// A key change behind a held unlock waits for it and changes the key of the
// one database that unlock opened; a second unlock behind them opens nothing.
TEST_F(Restore, KeyChangeBehindAHeldUnlock) {
  m.close_database();
  Reply changed;
  Reply second;
  {
    StepGate gate("unlock.remove_leftovers");
    auto first = std::async(std::launch::async, [&] { return unlock(*m.app); });
    ASSERT_TRUE(gate.wait_held());
    auto again = std::async(std::launch::async, [&] { return unlock(*m.app); });
    auto change = std::async(std::launch::async, [&] { return change_key(*m.app); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gate.release();
    ASSERT_TRUE(first.get());
    second = again.get();
    changed = change.get();
  }
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_FALSE(*m.stored_key("database-key") == key);
  m.close_database();
  ASSERT_TRUE(m.unlock_here());
  EXPECT_EQ(m.client_names(), (std::vector<std::string>{"Ada", "Cid"}));
}

// Restores within one second each keep the database they replace under its
// own name, the newest with the largest stamp: an interrupted restore after
// them puts back the newest.
TEST_F(Restore, SeveralRestoresInOneSecond) {
  m.close_database();
  for (const char* added : {"Dan", "Eve", "Fay"}) {
    ASSERT_TRUE(restore_from_backup(*m.app, m.backups_folder() / backup, backup, std::nullopt));
    m.add_client(added);
    m.close_database();  // locked with no backup of the new client
  }
  EXPECT_EQ(kept_databases(), 3u);
  // The kept files, oldest first, and the client each holds beside Ada.
  std::vector<fs::path> kept;
  for (const auto& e : kept_files()) {
    if (!e.ends_with("-wal") && !e.ends_with("-shm")) kept.push_back(m.data / e);
  }
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 3u);
  const std::string stamp = std::to_string(m.clock.seconds.load());
  EXPECT_EQ(kept[0].filename().string(), "orrimel.db.before-restore-" + stamp);
  const std::vector<std::string> beside = {"Cid", "Dan", "Eve"};
  for (size_t i = 0; i < kept.size(); ++i) {
    auto connection = open_keyed_connection(kept[i], OpenMode::ReadOnly, key);
    ASSERT_TRUE(connection) << kept[i];
    auto names = query_optional_text(connection->get(),
                                     "SELECT group_concat(first_name, ',') FROM (SELECT first_name FROM contacts "
                                     "WHERE deleted_at IS NULL ORDER BY first_name)");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->value_or(""), "Ada," + beside[i]) << kept[i];
  }
  {
    ScopedStepHook hook([](std::string_view s) -> std::optional<int> {
      return s == "restore.move_in" ? std::optional<int>(EIO) : std::nullopt;
    });
    EXPECT_EQ(restore_from_backup(*m.app, m.backups_folder() / backup, backup, std::nullopt).error(), IO);
  }
  ASSERT_TRUE(m.unlock_here());
  EXPECT_EQ(m.client_names(), (std::vector<std::string>{"Ada", "Fay"}));
  EXPECT_EQ(kept_databases(), 3u);
}

// The next unlock removes the working files a crash leaves, by their exact
// names, links as links; what the settling needs and anything else stays.
// A failure of that step leaves them for the unlock after.
TEST_F(Restore, UnlockRemovesWorkingFilesACrashLeft) {
  const fs::path backups = m.backups_folder();
  const std::string partial = "." + format_backup_file_name(1718000000) + ".partial";
  const fs::path outside = m.home.path() / "outside.ombackup";
  std::ofstream(outside) << "keep";
  const std::vector<fs::path> leftovers = {backups / partial, backups / (partial + "-journal"),
                                           m.data / "orrimel.db.rekeying-journal", m.data / "backup-state.json.tmp"};
  const std::vector<fs::path> kept = {backups / (format_backup_file_name(1718000000) + ".partial"),
                                      backups / ".notes.ombackup.partial", m.data / "orrimel.db.before-restore-5",
                                      m.data / "incoming.ombackup.old", outside};
  auto make_all = [&] {
    for (const auto& f : leftovers) std::ofstream(f) << "x";
    for (const auto& f : kept) std::ofstream(f) << "x";
    fs::create_symlink(outside, m.data / "incoming.ombackup");
    fs::create_directory(backups / ("." + format_backup_file_name(1718000001) + ".partial"));
  };
  make_all();
  m.close_database();
  {
    ScopedStepHook hook([](std::string_view s) -> std::optional<int> {
      return s == "unlock.remove_leftovers" ? std::optional<int>(EIO) : std::nullopt;
    });
    ASSERT_TRUE(m.unlock_here());
  }
  const std::vector<std::string> stay = {"backups/" + format_backup_file_name(1718000000) + ".partial",
                                         "backups/." + format_backup_file_name(1718000001) + ".partial",
                                         "backups/.notes.ombackup.partial"};
  EXPECT_EQ(m.leftover_working_files().size(), stay.size() + leftovers.size() + 1);
  m.close_database();
  ASSERT_TRUE(m.unlock_here());
  std::vector<std::string> left = m.leftover_working_files();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = stay;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  for (const auto& f : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(f))) << f;
  EXPECT_FALSE(fs::exists(fs::symlink_status(m.data / "incoming.ombackup")));
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_EQ(m.client_names(), (std::vector<std::string>{"Ada", "Cid"}));
}

TEST(RestoreHeaders, SourceNames) {
  EXPECT_EQ(source_name_from_header(std::nullopt), "a chosen file");
  EXPECT_EQ(source_name_from_header("a\x7F"), "a chosen file");
  EXPECT_EQ(source_name_from_header("two%20words"), "two words");
  EXPECT_EQ(source_name_from_header("caf%C3%A9%0A%7f"), "caf\xC3\xA9");
  EXPECT_EQ(source_name_from_header("bad%FFbyte"), "bad\xEF\xBF\xBD" "byte");
  EXPECT_EQ(source_name_from_header("100%"), "100%");
  EXPECT_EQ(source_name_from_header(""), "");
  EXPECT_EQ(source_name_from_header(std::string(300, 'a')), std::string(200, 'a'));
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 key\t\xC2\xA0"), "key");
}

// The fault tables restore the backup while unlocked (safety backup, the
// replaced database's erasure, the swap) and then unlock.
class RestoreFaults : public Restore {
 protected:
  struct Expect {
    std::string text;  // "" = restored
    bool restored;
  };
  // The steps from the working copy's preparation to the reopening, alike
  // in every way of restoring.
  static std::map<std::string, Expect> swap_steps() {
    return {
        {"restore.open", {IO, false}},
        {"restore.reapply", {IO, false}},
        {"restore.put_setting", {IO, false}},
        {"restore.move_aside", {IO, false}},
        // Moved, but the folder not synced: the restore stops; the unlock
        // puts the replaced database back.
        {"restore.move_aside.sync_folder", {IO, false}},
        {"restore.move_in", {IO, false}},
        {"restore.move_in.sync_folder", {IO, true}},
        {"restore.reopen", {IO, true}},
    };
  }
  // After the next unlock: the old records or the restored ones, never a
  // new empty database, never Bea back.
  // The replaced database stays kept beside a restored one, and only then.
  void expect_settled_and_intact(bool restored) {
    m.close_database();
    auto unlocked = m.unlock_here();
    ASSERT_TRUE(unlocked) << unlocked.error();
    DatabaseKey stored = *m.stored_key("database-key");
    EXPECT_TRUE(test::opens_with(m.app->database_path, stored));
    EXPECT_TRUE(check_database_file(m.app->database_path, stored));
    const std::vector<std::string> expected =
        restored ? std::vector<std::string>{"Ada"} : std::vector<std::string>{"Ada", "Cid"};
    EXPECT_EQ(m.client_names(), expected);
    EXPECT_EQ(m.count("SELECT count(*) FROM erasures"), 1);
    EXPECT_GE(m.count("SELECT count(*) FROM change_log"), restored ? entries_in_backup : entries_now);
    EXPECT_FALSE(fs::exists(m.data / "db.restoring"));
    EXPECT_EQ(m.leftover_working_files(), std::vector<std::string>{});
    EXPECT_EQ(kept_databases(), restored ? 1u : 0u);
  }
  bool is_restored() {
    m.close_database();
    if (!m.unlock_here()) return false;
    return m.client_names() == std::vector<std::string>{"Ada"};
  }
};

TEST_F(RestoreFaults, FailAtEveryStep) {
  std::vector<std::string> names;
  {
    BackupMachine twin;
    twin.create_database();
    twin.add_client("Ada");
    std::string name = backup_if_unlocked(*twin.app, BackupMode::Forced).made.name;
    twin.clock.seconds += 60;
    std::vector<std::string> seen;
    ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
      seen.emplace_back(s);
      return std::nullopt;
    });
    EXPECT_TRUE(restore_from_backup(*twin.app, twin.backups_folder() / name, name, std::nullopt));
    names = seen;
  }
  ::setenv("HOME", m.home.path().c_str(), 1);
  const std::string no_backup = "The current records couldn't be backed up first, so nothing was restored. ";
  const std::string folder = "The backup folder couldn't be used: " + IO;
  std::map<std::string, Expect> expected = swap_steps();
  expected.insert({
      {"restore.check", {IO, false}},
      {"restore.copy", {IO, false}},
      {"backup.folder", {no_backup + folder, false}},
      {"backup.export", {no_backup + IO, false}},
      {"backup.sync", {no_backup + folder, false}},
      {"backup.check", {no_backup + IO, false}},
      {"backup.rename", {no_backup + folder, false}},
      {"backup.rename.sync_folder", {no_backup + folder, false}},
      {"backup.stat", {no_backup + folder, false}},
      {"backup.prune", {"", true}},
  });
  for (size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE("fail at " + std::to_string(k) + " " + names[k]);
    Expect e = names[k] == "backup.state" ? Expect{"", true} : expected.at(names[k]);

    start_again();

    size_t seen = 0;
    Reply answer;
    {
      ScopedStepHook hook([&](std::string_view) -> std::optional<int> {
        return seen++ == k ? std::optional<int>(EIO) : std::nullopt;
      });
      answer = restore_from_backup(*m.app, m.backups_folder() / backup, backup, std::nullopt);
    }
    if (e.text.empty()) {
      EXPECT_TRUE(answer) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), e.text);
    }
    // Failures before the old database is closed leave it open.
    bool before_close = names[k] == "restore.check" || names[k] == "restore.copy" ||
                        (names[k].starts_with("backup.") && !e.text.empty());
    EXPECT_EQ(m.unlocked(), e.text.empty() || before_close);
    expect_settled_and_intact(e.restored);
  }
}

TEST_F(RestoreFaults, KillAtEveryStep) {
  for (size_t k = 0;; ++k) {
    SCOPED_TRACE("kill at " + std::to_string(k));
    start_again();
    m.close_database();
    bool killed = m.run_killed_at(k, [&] {
      (void)restore_from_backup(*m.app, m.backups_folder() / backup, backup, std::nullopt);
    });
    bool restored = is_restored();
    expect_settled_and_intact(restored);
    if (!killed) {
      EXPECT_TRUE(restored);
      EXPECT_GE(k, 10u);
      break;
    }
  }
}

// The restore while locked with the stored key, and from a sent file with
// the recovery key over a database under another key; each step failed, then
// each step killed, then the next unlock.
TEST_F(RestoreFaults, LockedAndWithTheRecoveryKey) {
  const std::string keychain = "The keyring couldn't be read: " + IO;
  // Steps common to both ways, and the same outcome.
  std::map<std::string, Expect> common = swap_steps();
  common.insert({
      {"restore.check", {IO, false}},
      {"restore.copy", {IO, false}},
      {"backup.folder", {"", true}},  // the newest backup's erasures are only a help
      {"backup.state", {"", true}},
  });
  struct Way {
    const char* name;
    std::map<std::string, Expect> own;
    std::function<void()> prepare;
    std::function<Reply()> restore;
  };
  std::vector<uint8_t> bytes;
  const std::vector<Way> ways = {
      {"locked, the stored key",
       {{"restore.read_key", {keychain, false}}, {"restore.read_erasures", {IO, false}}},
       [&] { m.close_database(); },
       [&] { return restore_from_backup(*m.app, m.backups_folder() / backup, backup, std::nullopt); }},
      {"locked, a sent file and the recovery key over another key",
       {{"restore.incoming", {IO, false}},
        {"restore.read_key", {keychain, false}},
        {"restore.read_erasures", {IO, false}},
        {"restore.store_key", {keychain, false}},
        // The recovery key is stored by then: the unlock moves the copy in.
        {"restore.move_in", {IO, true}}},
       [&] {
         bytes = test::read_bytes(m.backups_folder() / backup);
         ASSERT_TRUE(change_key(*m.app));
         entries_now = m.count("SELECT count(*) FROM change_log");
         m.close_database();
       },
       [&] { return restore_file(bytes, {{"x-recovery-key", format_recovery_key(key)}}); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    for (size_t k = 0;; ++k) {
      start_again();
      way.prepare();
      std::string failed;
      size_t seen = 0;
      Reply answer;
      {
        ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
          if (seen++ != k) return std::nullopt;
          failed = s;
          return EIO;
        });
        answer = way.restore();
      }
      if (failed.empty()) {
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_GE(k, 12u);
        break;
      }
      SCOPED_TRACE("fail at " + std::to_string(k) + " " + failed);
      auto own = way.own.find(failed);
      auto shared = common.find(failed);
      if (own == way.own.end() && shared == common.end()) {
        ADD_FAILURE() << "a step without an expected outcome";
        continue;
      }
      const Expect& e = own != way.own.end() ? own->second : shared->second;
      if (e.text.empty()) {
        EXPECT_TRUE(answer) << answer.error();
      } else {
        EXPECT_EQ(answer.error(), e.text);
      }
      EXPECT_EQ(m.unlocked(), e.text.empty());
      EXPECT_FALSE(fs::exists(m.data / "incoming.ombackup"));
      expect_settled_and_intact(e.restored);
    }
    for (size_t k = 0;; ++k) {
      SCOPED_TRACE("kill at " + std::to_string(k));
      start_again();
      way.prepare();
      bool killed = m.run_killed_at(k, [&] { (void)way.restore(); }, false);
      bool restored = is_restored();
      expect_settled_and_intact(restored);
      if (!killed) {
        EXPECT_TRUE(restored);
        break;
      }
    }
  }
}

// A restore stopped after the replaced database moved aside (or, with no
// database before, before the restored one moved in); the next unlock's
// settling fails or is killed at each of its steps, and the unlock after
// that settles.
TEST_F(RestoreFaults, SettlingAnInterruptedRestore) {
  struct Case {
    const char* name;
    bool had_database;
    std::string fail_at;
    bool restored;
  };
  auto interrupt = [&](bool had_database) {
    start_again();
    if (!had_database) {
      // A later backup keeps Bea's erasure; the database file is gone.
      ASSERT_TRUE(backup_if_unlocked(*m.app, BackupMode::Forced).made.name.size());
      m.close_database();
      fs::remove(m.app->database_path);
    }
    ScopedStepHook hook([](std::string_view s) -> std::optional<int> {
      return s == "restore.move_in" ? std::optional<int>(EIO) : std::nullopt;
    });
    EXPECT_EQ(restore_from_backup(*m.app, m.backups_folder() / backup, backup, std::nullopt).error(), IO);
    EXPECT_TRUE(fs::exists(m.data / "db.restoring"));
  };
  for (const Case& c : std::vector<Case>{{"put back", true, "settle.put_back", false},
                                         {"put back, not synced", true, "settle.put_back.sync_folder", false},
                                         {"move in", false, "settle.move_in", true},
                                         {"move in, not synced", false, "settle.move_in.sync_folder", true}}) {
    SCOPED_TRACE(c.name);
    interrupt(c.had_database);
    {
      ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
        return s == c.fail_at ? std::optional<int>(EIO) : std::nullopt;
      });
      EXPECT_EQ(m.unlock_here().error(), IO);
    }
    EXPECT_FALSE(m.unlocked());
    if (c.had_database) expect_settled_and_intact(c.restored);
    if (!c.had_database) {
      ASSERT_TRUE(m.unlock_here());
      EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
      EXPECT_EQ(m.count("SELECT count(*) FROM erasures"), 1);
      EXPECT_FALSE(fs::exists(m.data / "db.restoring"));
    }
    for (size_t k = 0;; ++k) {
      SCOPED_TRACE("kill at " + std::to_string(k));
      interrupt(c.had_database);
      bool killed = m.run_killed_at(k, [&] { (void)m.unlock_here(); }, false);
      m.close_database();
      auto unlocked = m.unlock_here();
      ASSERT_TRUE(unlocked) << unlocked.error();
      EXPECT_EQ(m.client_names(), c.restored ? std::vector<std::string>{"Ada"}
                                             : (std::vector<std::string>{"Ada", "Cid"}));
      EXPECT_EQ(m.count("SELECT count(*) FROM erasures"), 1);
      EXPECT_FALSE(fs::exists(m.data / "db.restoring"));
      if (!killed) break;
    }
  }
}

}  // namespace
}  // namespace orrimel
