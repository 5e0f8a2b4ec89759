// The key change: its answer and effects, and a failure or a process kill
// at every step followed by the next unlock.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/backups.h"
#include "app/key_change.h"
#include "app/unlock.h"
#include "db/db.h"
#include "db/settings.h"
#include "platform/files.h"
#include "support/backup_fixture.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;
using test::BackupMachine;

// Runs the key change whole, with single and double faults, and with the process killed at each
// step. A change first makes a backup, then writes and checks a re-encrypted copy, stores the new
// key as pending, swaps the files, promotes the key and backs up again. What must hold throughout
// is that a stored key opens the file at the database path. Each fault is therefore followed by a
// close and an unlock, which has to settle on one key and lose no record.
const std::string IO = "Input/output error (os error 5)";

// Holds one kept client, one erased client and a confirmed recovery key, so that a change has
// records, an erasure and a confirmation to carry over or reset.
class KeyChange : public ::testing::Test {
 protected:
  BackupMachine m;
  DatabaseKey old_key;
  int64_t entries_before = 0;

  void SetUp() override {
    m.create_database();
    old_key = *m.stored_key("database-key");
    m.add_client("Ada");
    // Leaves one row in erasures, which must survive every change along with the log.
    m.erase_client(m.add_client("Bea"));
    {
      std::lock_guard lock(m.app->db.mutex);
      // Marks the recovery key as confirmed; otherwise its being unconfirmed after a change would
      // prove nothing.
      ASSERT_TRUE(put_setting(*m.app->db.db, ChangeSource::System, "recovery_key_confirmed_at", "then"));
    }
    entries_before = m.count("SELECT count(*) FROM change_log");
  }

  std::vector<std::string> steps_of_a_change() {
    std::vector<std::string> seen;
    ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
      seen.emplace_back(s);
      return std::nullopt;
    });
    EXPECT_TRUE(change_key(*m.app));
    return seen;
  }

  // After the next unlock: one stored key opens the file, no pending item,
  // no working files, and nothing of the records lost.
  DatabaseKey expect_settled_and_intact() {
    // Closing and unlocking again gives the application its chance to finish or undo a change that
    // stopped midway. The checks below hold only after that.
    m.close_database();
    auto unlocked = m.unlock_here();
    EXPECT_TRUE(unlocked) << unlocked.error();
    // The function returns a value, so the fatal ASSERT macros can't be used in it. It leaves by
    // hand before touching a database that didn't open.
    if (!unlocked) return {};
    DatabaseKey key = *m.stored_key("database-key");
    EXPECT_TRUE(test::opens_with(m.app->database_path, key));
    EXPECT_FALSE(m.stored_key("database-key-pending"));
    EXPECT_FALSE(fs::exists(rekeying_path(m.app->database_path)));
    EXPECT_FALSE(fs::exists(before_key_change_path(m.app->database_path)));
    EXPECT_EQ(m.leftover_working_files(), std::vector<std::string>{});
    EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
    EXPECT_EQ(m.count("SELECT count(*) FROM erasures"), 1);
    EXPECT_GE(m.count("SELECT count(*) FROM change_log"), entries_before);
    EXPECT_TRUE(check_database_file(m.app->database_path, key));
    // Handed back so that the caller can tell whether the old or the new key won.
    return key;
  }
};

TEST_F(KeyChange, ChangesTheKeyAndBacksUpBeforeAndAfter) {
  Reply answer = m.call("change_key");
  ASSERT_TRUE(answer) << answer.error();
  // The user is asked once for the whole change, not again for either backup.
  EXPECT_EQ(m.prompt.asked(), std::vector<std::string>{"change the key that encrypts your client records"});
  auto listed = m.listed_backups();
  // The test clock stands still, so both backups fall in the same second and the later one is
  // dated a second ahead. That keeps them apart and puts the one after the change in front.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ((*answer)["backup"]["Ok"]["name"], listed.front());

  DatabaseKey new_key = *m.stored_key("database-key");
  EXPECT_FALSE(new_key == old_key);
  EXPECT_FALSE(m.stored_key("database-key-pending"));
  EXPECT_TRUE(test::opens_with(m.app->database_path, new_key));
  EXPECT_FALSE(test::opens_with(m.app->database_path, old_key));
  // The backup before the change stays under the old key, the one after is
  // under the new key.
  EXPECT_TRUE(check_database_file(m.backups_folder() / listed.back(), old_key));
  EXPECT_TRUE(check_database_file(m.backups_folder() / listed.front(), new_key));

  Json status = *m.call("status");
  EXPECT_TRUE(status["unlocked"]);
  EXPECT_EQ(status["key_changed_at"], m.clock.seconds.load());
  // The confirmation was given for the old key and doesn't carry over to the new one.
  EXPECT_FALSE(status["recovery_key_confirmed"]);
  EXPECT_FALSE(status["backup"]["pending"]);
  {
    std::lock_guard lock(m.app->db.mutex);
    // SetUp stored only a time. By now the old key's fingerprint stands beside it, which shows
    // which key had been confirmed.
    EXPECT_EQ(*get_setting(*m.app->db.db, "recovery_key_confirmed_for"), recovery_key_fingerprint(old_key));
  }
  std::ifstream state(m.data / "backup-state.json");
  std::stringstream text;
  text << state.rdbuf();
  // The second backup covers the log entries written by the change itself, so nothing is left
  // pending.
  EXPECT_EQ(text.str(), "{\"last_change_id\":" + std::to_string(m.count("SELECT max(id) FROM change_log")) + "}");
  expect_settled_and_intact();
}

TEST_F(KeyChange, LockedAndWithoutCloudDrive) {
  fs::remove_all(m.cloud_drive());
  // The backup comes first and is a condition: without a place for it the key isn't touched.
  EXPECT_EQ(m.call("change_key").error(),
            "Your records couldn't be backed up first, so the key wasn't changed. The iCloud Drive folder "
            "~/Library/Mobile Documents/com~apple~CloudDocs isn't on this computer, so backups are paused. Link it "
            "to the folder of the sync client you use.");
  EXPECT_TRUE(*m.stored_key("database-key") == old_key);
  m.close_database();
  EXPECT_EQ(m.call("change_key").error(), "Orrimel is locked.");
  // Both failed calls had asked the user, so the prompt comes before the check for a locked
  // database and before the backup.
  EXPECT_EQ(m.prompt.asked().size(), 2u);
  ASSERT_TRUE(m.prompt.enqueue(Json::array({"cancel"})) == std::nullopt);
  // The database is still locked, yet the cancelled prompt decides the answer, as it comes first.
  EXPECT_EQ(m.call("change_key").error(), "Unlock was cancelled.");
}

TEST_F(KeyChange, AWalLeftAfterTheCloseStopsTheChange) {
  std::optional<Connection> reader;  // keeps the log from being folded in at the close
  ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
    // The hook serves as a timer here. It opens a second connection just before the database is
    // closed for the swap; SQLite folds in and removes the log only when the last connection
    // closes, so this reader keeps it on disk.
    if (s == "rekey.store_pending") reader = *open_keyed_connection(m.app->database_path, OpenMode::ReadOnly, old_key);
    return std::nullopt;
  });
  EXPECT_EQ(change_key(*m.app).error(), "The database didn't close cleanly, so the key wasn't changed. Try again.");
  EXPECT_TRUE(m.unlocked());
  // The application must reopen with the old key and drop the pending one, since the file was
  // never swapped.
  EXPECT_TRUE(m.app->db.db->key() == old_key);
  EXPECT_FALSE(m.stored_key("database-key-pending"));
  // The reader has to go before the next unlock, so that the log can be folded in normally.
  reader.reset();
  EXPECT_TRUE(expect_settled_and_intact() == old_key);
}

// Two faults in one change: the first makes the swap go back, the second hits the way back. If the
// old file can't return, the new one stays and only the pending key opens it, so that key must not
// be deleted.
TEST_F(KeyChange, AfterTheSwapAStoredKeyAlwaysOpensTheFile) {
  // The new file reached the database path (its folder perhaps not synced)
  // and then the old file's way back fails, or is in place but not synced.
  const std::string not_changed = "The key wasn't changed: " + IO;
  const std::string put_back = "The re-encrypted database wouldn't open, so the old one was put back. " + IO;
  struct Case {
    const char* first;
    const char* then;
    std::string text;
    bool old_file_back;
  };
  for (const Case& c : std::vector<Case>{
           {"rekey.rename.sync_folder", "", not_changed, true},
           {"rekey.rename.sync_folder", "rekey.put_back", not_changed, false},
           {"rekey.rename.sync_folder", "rekey.put_back.sync_folder", not_changed, true},
           {"rekey.open", "rekey.put_back", put_back, false},
           {"rekey.open", "rekey.put_back.sync_folder", put_back, true},
       }) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.then);
    // Read anew in each round, because the cases where the new file stays end with a new key in
    // force.
    DatabaseKey in_force = *m.stored_key("database-key");
    m.clock.seconds += 10;
    {
      ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
        if (s == c.first || s == c.then) return EIO;
        return std::nullopt;
      });
      EXPECT_EQ(change_key(*m.app).error(), c.text);
    }
    // The application stays open only if the old file is back; otherwise it is left locked until
    // the next unlock.
    EXPECT_EQ(m.unlocked(), c.old_file_back);
    // Right after: the file at the database path opens with a stored key.
    auto pending = m.stored_key("database-key-pending");
    EXPECT_TRUE(test::opens_with(m.app->database_path, c.old_file_back ? in_force : *pending));
    if (!c.old_file_back) EXPECT_TRUE(pending);
    DatabaseKey settled = expect_settled_and_intact();
    // The next unlock makes the pending key the stored one when the new file stayed, and keeps the
    // old key when the old file came back.
    EXPECT_EQ(settled == in_force, c.old_file_back);
  }
}

TEST_F(KeyChange, FailAtEveryStep) {
  // The steps of a whole change, learnt on a copy of the same records.
  std::vector<std::string> names;
  {
    // Learning the steps changes a key, so it is done on another machine and m keeps its first key
    // for the loop.
    BackupMachine twin;
    twin.create_database();
    twin.add_client("Ada");
    std::vector<std::string> seen;
    ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
      seen.emplace_back(s);
      return std::nullopt;
    });
    EXPECT_TRUE(change_key(*twin.app));
    names = seen;
  }
  ::setenv("HOME", m.home.path().c_str(), 1);
  const std::string no_backup = "Your records couldn't be backed up first, so the key wasn't changed. ";
  const std::string folder = "The backup folder couldn't be used: " + IO;
  // What each step's failure answers ("" = success) and which key is in
  // force afterwards (true = the new one).
  struct Expect {
    std::string text;
    bool new_key;
  };
  // For the backup before the change. A fault that fails this backup stops the change with the old
  // key in force, while one in pruning or the state file doesn't.
  const std::map<std::string, Expect> first_backup = {
      {"backup.folder", {no_backup + folder, false}}, {"backup.export", {no_backup + IO, false}},
      {"backup.sync", {no_backup + folder, false}},   {"backup.check", {no_backup + IO, false}},
      {"backup.rename", {no_backup + folder, false}}, {"backup.rename.sync_folder", {no_backup + folder, false}},
      {"backup.stat", {no_backup + folder, false}},
      {"backup.prune", {"", true}},                   {"backup.state", {"", true}},
  };
  // The turning point lies between rekey.open and rekey.store_key. Before it a fault rolls back to
  // the old key; after it the new key stays, even where the answer is an error.
  const std::map<std::string, Expect> change = {
      {"rekey.export", {"The re-encrypted copy didn't check out, so the key wasn't changed. " + IO, false}},
      {"rekey.sync", {"The re-encrypted copy didn't check out, so the key wasn't changed. " + IO, false}},
      {"rekey.check", {"The re-encrypted copy didn't check out, so the key wasn't changed. " + IO, false}},
      {"rekey.store_pending", {"The keyring couldn't be read: " + IO, false}},
      {"rekey.link", {"The key wasn't changed: " + IO, false}},
      {"rekey.link.sync_folder", {"The key wasn't changed: " + IO, false}},
      {"rekey.rename", {"The key wasn't changed: " + IO, false}},
      // The new file is in place but its folder not synced: the old one goes back.
      {"rekey.rename.sync_folder", {"The key wasn't changed: " + IO, false}},
      {"rekey.open", {"The re-encrypted database wouldn't open, so the old one was put back. " + IO, false}},
      {"rekey.store_key",
       {"The database is re-encrypted, but the keyring couldn't be updated yet. The keyring couldn't be read: " + IO,
        true}},
      {"rekey.delete_pending", {"", true}},
      {"rekey.remove_kept", {"", true}},
      {"rekey.put_setting", {IO, true}},
  };
  bool after_change = false;
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    SCOPED_TRACE("fail at " + std::to_string(k) + " " + name);
    // The backup step names occur twice in a change. Once rekey.put_setting has passed, they
    // belong to the second backup: backup.folder first means a refused change under the old key,
    // later a successful one under the new key.
    if (name.starts_with("rekey.")) after_change = name == "rekey.put_setting" || after_change;
    Expect e = name.starts_with("rekey.") ? change.at(name) : after_change ? Expect{"", true} : first_backup.at(name);

    // Rounds that end with a new key change what the next round starts from, so the key is read
    // each time.
    DatabaseKey in_force = *m.stored_key("database-key");
    m.clock.seconds += 10;
    size_t seen = 0;
    Reply answer;
    {
      ScopedStepHook hook([&](std::string_view) -> std::optional<int> {
        // Only the step with index k fails. Those after it, such as putting the old file back, run
        // normally.
        return seen++ == k ? std::optional<int>(EIO) : std::nullopt;
      });
      answer = change_key(*m.app);
    }
    if (e.text.empty()) {
      EXPECT_TRUE(answer) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), e.text);
    }
    // Only a failure to note the change's time leaves the application
    // locked; a roll-back reopens the old database.
    EXPECT_EQ(m.unlocked(), name != "rekey.put_setting");
    DatabaseKey settled = expect_settled_and_intact();
    // Asks only whether the key differs from the one at the start of the round, as the new key is
    // made during the change and can't be known beforehand.
    EXPECT_EQ(!(settled == in_force), e.new_key);
  }
}

TEST_F(KeyChange, KillAtEveryStep) {
  m.close_database();
  for (size_t k = 0;; ++k) {
    SCOPED_TRACE("kill at " + std::to_string(k));
    m.clock.seconds += 10;
    // The answer is dropped because a killed run gives none; what counts is the state on disk that
    // the next unlock finds.
    bool killed = m.run_killed_at(k, [&] { (void)change_key(*m.app); });
    // The returned key is ignored: depending on the moment of the kill, the old or the new one may
    // rightly be in force.
    expect_settled_and_intact();
    m.close_database();
    if (!killed) {
      // Seven backup steps up to backup.stat and the thirteen rekey steps in the tables above make
      // 20, with the indexes 0 to 19. A loop that ended sooner would have left some of them
      // without a kill.
      EXPECT_GE(k, 20u);
      break;
    }
  }
}

}  // namespace
}  // namespace orrimel
