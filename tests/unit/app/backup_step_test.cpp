// The backup step in its three modes, "backup-state.json", the backup
// commands, status, and the step failed or killed at every point.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/backup_step.h"
#include "app/backups.h"
#include "app/state.h"
#include "db/db.h"
#include "db/settings.h"
#include "db/statement.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "support/backup_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;
using test::BackupMachine;

// Drives the backup step on a test machine with its own folders and a clock that the tests set by
// hand. The direct tests call the step in a mode and look at the outcome, the listed backups and
// the state file; others go through the commands and read their JSON answers. The fault tests hook
// into the step's named points, where a returned error number makes that point fail and an empty
// answer lets it pass. After each fault the database is closed and unlocked again, because the
// next unlock must find everything whole.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The outcome's kind tells which part to read: made describes the new backup, error says why there
// is none.
BackupOutcome step(BackupMachine& m, BackupMode mode) { return backup_if_unlocked(*m.app, mode); }

// Compared whole, and also pasted unescaped into expected JSON further down, so it must stay free
// of double quotes and backslashes.
const char* NO_CLOUD_TEXT =
    "The iCloud Drive folder ~/Library/Mobile Documents/com~apple~CloudDocs isn't on this computer, so backups are "
    "paused. Link it to the folder of the sync client you use.";

// Every test starts unlocked, with a fresh database and no backup yet.
class BackupStep : public ::testing::Test {
 protected:
  BackupMachine m;
  void SetUp() override { m.create_database(); }
};

TEST_F(BackupStep, PeriodicRuleAndForcedMode) {
  // Read before the step, since the state file must hold the newest id the backup covers. The
  // coalesce gives 0 for an empty log.
  int64_t first_id = m.count("SELECT coalesce(max(id), 0) FROM change_log");
  // First run: no state file; the periodic step backs up.
  auto made = step(m, BackupMode::Periodic);
  ASSERT_EQ(made.kind, BackupOutcome::Kind::Made) << made.error;
  EXPECT_EQ(made.made.name, "Orrimel 2024-06-15T12-00-00Z.ombackup");
  EXPECT_EQ(read_text(m.data / "backup-state.json"), "{\"last_change_id\":" + std::to_string(first_id) + "}");
  EXPECT_GT(made.made.bytes, 0u);

  // Unchanged: periodic and on-lock skip, forced still backs up.
  m.clock.seconds += 5000;
  // 5000 seconds is well past the 900 of the periodic rule, so the skip can only come from the
  // unchanged log.
  EXPECT_EQ(step(m, BackupMode::Periodic).kind, BackupOutcome::Kind::Skipped);
  EXPECT_EQ(step(m, BackupMode::OnLock).kind, BackupOutcome::Kind::Skipped);
  EXPECT_EQ(step(m, BackupMode::Forced).kind, BackupOutcome::Kind::Made);

  // A change within 900 seconds of the newest backup waits for the rule.
  m.add_client("Ada");
  // The newest backup is the forced one just made. At 899 seconds past it the periodic step still
  // waits, and one second more is enough, so the limit itself counts as due.
  m.clock.seconds += 899;
  EXPECT_EQ(step(m, BackupMode::Periodic).kind, BackupOutcome::Kind::Skipped);
  m.clock.seconds += 1;
  EXPECT_EQ(step(m, BackupMode::Periodic).kind, BackupOutcome::Kind::Made);

  // The on-lock step ignores the 900-second rule.
  m.add_client("Bea");
  m.clock.seconds += 1;
  EXPECT_EQ(step(m, BackupMode::OnLock).kind, BackupOutcome::Kind::Made);
  // One first, one forced, one periodic and one on-lock backup, all less than two hours old, so
  // pruning took none of them.
  EXPECT_EQ(m.listed_backups().size(), 4u);
}

TEST_F(BackupStep, TwoForcedStepsInOneSecondAndAClockSetBack) {
  auto a = step(m, BackupMode::Forced);
  // Names go down to the second, so a second backup at the same clock time would take the first
  // one's name. It is dated one second later instead.
  auto b = step(m, BackupMode::Forced);
  ASSERT_EQ(b.kind, BackupOutcome::Kind::Made);
  EXPECT_EQ(b.made.taken_at, a.made.taken_at + 1);

  // The clock set back behind the newest backup: periodic waits until 900
  // seconds past it; forced goes on and never prunes the future backup.
  m.add_client("Ada");
  // The added client matters: without a change the periodic step would skip anyway, and the test
  // would say nothing about the clock.
  m.clock.seconds -= 86400 * 10;
  EXPECT_EQ(step(m, BackupMode::Periodic).kind, BackupOutcome::Kind::Skipped);
  EXPECT_EQ(step(m, BackupMode::Forced).kind, BackupOutcome::Kind::Made);
  auto names = m.listed_backups();
  EXPECT_EQ(names.front(), b.made.name);
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(BackupStep, LockMakesTheOnLockBackup) {
  step(m, BackupMode::Forced);
  m.add_client("Ada");
  // Ten seconds is within the periodic rule's 900, so the second backup shows that locking uses
  // the on-lock mode.
  m.clock.seconds += 10;
  lock_app(*m.app, std::nullopt);
  EXPECT_FALSE(m.unlocked());
  EXPECT_EQ(m.listed_backups().size(), 2u);
}

TEST_F(BackupStep, NoCloudDriveFailsEveryModeAndShowsInStatus) {
  step(m, BackupMode::Forced);
  fs::remove_all(m.cloud_drive());
  // Nothing has changed since the forced backup, so the periodic and on-lock steps would normally
  // skip. They fail instead, which means the folder is looked for before the change log is
  // compared.
  for (BackupMode mode : {BackupMode::Periodic, BackupMode::OnLock, BackupMode::Forced}) {
    auto outcome = step(m, mode);
    EXPECT_EQ(outcome.kind, BackupOutcome::Kind::Failed);
    EXPECT_EQ(outcome.error, NO_CLOUD_TEXT);
  }
  EXPECT_EQ(m.call("backups").error(), NO_CLOUD_TEXT);
  EXPECT_EQ(m.call("backup_now").error(), NO_CLOUD_TEXT);
  // Status itself still succeeds. The missing folder shows up only inside its backup part, as a
  // null folder, a count of 0 and the error text.
  Json status = *m.call("status");
  EXPECT_EQ(status["backup"].dump(),
            std::string(R"({"folder":null,"latest":null,"count":0,"error":")") + NO_CLOUD_TEXT +
                R"(","pending":false})");
}

TEST_F(BackupStep, BackupNowAndBackupsCommands) {
  Reply made = m.call("backup_now");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ((*made)["name"], "Orrimel 2024-06-15T12-00-00Z.ombackup");
  Reply list = m.call("backups");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  // The command's answer is the same object the listing gives, so a caller can match the two
  // directly.
  EXPECT_EQ((*list)[0], *made);

  // A step that cannot read the newest change id says why.
  {
    // The mutex guards the open database. The inner block gives it back before the next command
    // runs.
    std::lock_guard lock(m.app->db.mutex);
    sqlite3* c = m.app->db.db->connection();
    ASSERT_TRUE(exec_script(c, "DROP TABLE change_log"));
  }
  EXPECT_EQ(m.call("backup_now").error(), "no such table: change_log");

  // Once the database is closed the command answers with the locked text, ahead of any trouble
  // with the dropped table.
  m.close_database();
  EXPECT_EQ(m.call("backup_now").error(), "Orrimel is locked.");
}

// Stands in for the desktop and notes each path it is asked to show, so that no window opens
// during the test.
class RecordingDesktop final : public Desktop {
 public:
  std::vector<std::string> shown;
  std::optional<std::string> reveal_file(const std::string& path) override {
    shown.push_back(path);
    // No value means no error; the command then answers with JSON null.
    return std::nullopt;
  }
};

TEST(RevealInFinder, Places) {
  BackupMachine m;
  RecordingDesktop desktop;
  Services services = m.app->services;
  services.desktop = &desktop;
  // The application is built anew over the same data folder, so that it works with the services
  // that hold the recording desktop.
  m.app = std::make_unique<AppState>(m.data, services, std::nullopt);
  // Neither the backup folder nor the database exists yet. The folder first comes with a backup,
  // which is why it can be shown only after backup_now below.
  EXPECT_EQ(m.call("reveal_in_finder", {{"what", "backups"}}).error(), "That can't be found.");
  EXPECT_EQ(m.call("reveal_in_finder", {{"what", "elsewhere"}}).error(), "Unknown place.");
  EXPECT_EQ(m.call("reveal_in_finder", {{"what", "database"}}).error(), "That can't be found.");
  m.create_database();
  EXPECT_EQ(m.call("reveal_in_finder", {{"what", "database"}}), Json(nullptr));
  ASSERT_TRUE(m.call("backup_now"));
  EXPECT_EQ(m.call("reveal_in_finder", {{"what", "backups"}}), Json(nullptr));
  // The three refused calls left no path behind, and the two good ones appear in the order they
  // were made.
  EXPECT_EQ(desktop.shown, (std::vector<std::string>{m.app->database_path.string(), m.backups_folder().string()}));
}

TEST(Status, LockedAndUnlocked) {
  BackupMachine m;
  Json locked = *m.call("status");
  // Works without any database: the settings fall back to defaults, such as 10 minutes for the
  // automatic lock. Comparing the dumps also fixes the order of the keys.
  EXPECT_EQ(locked.dump(),
            Json({{"unlocked", false},
                  {"database_exists", false},
                  {"database_path", m.app->database_path.string()},
                  {"dev_build", false},
                  {"recovery_key_confirmed", false},
                  {"key_changed_at", nullptr},
                  {"auto_lock_minutes", 10},
                  {"backup",
                   {{"folder", m.backups_folder().string()},
                    {"latest", nullptr},
                    {"count", 0},
                    {"error", nullptr},
                    {"pending", false}}}})
                .dump());

  m.create_database();
  Json fresh = *m.call("status");
  EXPECT_TRUE(fresh["unlocked"]);
  EXPECT_TRUE(fresh["database_exists"]);
  // A new database already has something to back up, so pending is true before the first backup
  // and false right after it.
  EXPECT_TRUE(fresh["backup"]["pending"]);
  Json made = *m.call("backup_now");
  Json after = *m.call("status");
  EXPECT_FALSE(after["backup"]["pending"]);
  EXPECT_EQ(after["backup"]["latest"], made);
  EXPECT_EQ(after["backup"]["count"], 1);

  // The stored text must be a whole number: at most one sign, then digits to the very end, within
  // 64 signed bits. Anything else gives null and not an error, and 9223372036854775808, one above
  // the largest value, is not cut down to fit.
  for (auto [stored, expected] : std::vector<std::pair<const char*, Json>>{
           {"+1700000000", 1700000000}, {"-5", -5}, {"0", 0}, {"-0", 0}, {"+-5", nullptr}, {"-+5", nullptr},
           {"++5", nullptr}, {"--5", nullptr}, {"-", nullptr}, {"+", nullptr}, {"", nullptr}, {" 5", nullptr},
           {"5 ", nullptr}, {"5x", nullptr}, {"1e3", nullptr}, {"0x10", nullptr}, {"soon", nullptr},
           {"9223372036854775807", 9223372036854775807LL}, {"-9223372036854775808", INT64_MIN},
           {"9223372036854775808", nullptr}, {"99999999999999999999", nullptr}}) {
    {
      // Released at the end of the block, before status is asked.
      std::lock_guard lock(m.app->db.mutex);
      ASSERT_TRUE(put_setting(*m.app->db.db, ChangeSource::System, "key_changed_at", stored));
    }
    EXPECT_EQ((*m.call("status"))["key_changed_at"], expected) << stored;
  }
  // Only settings were written since the backup, so a changed setting counts as a change to back
  // up too.
  EXPECT_TRUE((*m.call("status"))["backup"]["pending"]);

  m.close_database();
  fs::remove(m.app->database_path);
  Json gone = *m.call("status");
  EXPECT_FALSE(gone["database_exists"]);
  EXPECT_FALSE(gone["unlocked"]);
  EXPECT_EQ(gone["key_changed_at"], nullptr);
  // The backups lie in the cloud folder, so they are still counted with the database locked and
  // its file gone.
  EXPECT_EQ(gone["backup"]["count"], 1);
}

// Every step of a forced backup that prunes an old one, failed and killed.
class BackupFaults : public ::testing::Test {
 protected:
  BackupMachine m;
  std::string old_name;
  void SetUp() override {
    m.create_database();
    // The first backup is made 3000 days in the past, beyond the 2557 days after which age alone
    // no longer keeps one. The next backup therefore has something to prune, and the prune steps
    // get run.
    m.clock.seconds -= 86400 * 3000;
    old_name = step(m, BackupMode::Forced).made.name;  // pruned by the next backup
    m.clock.seconds += 86400 * 3000;
    m.add_client("Ada");
    // The baseline for the log. Later checks ask for at least this many entries, as the rounds may
    // add more but must not lose one.
    entries = m.count("SELECT count(*) FROM change_log");
  }
  int64_t entries = 0;  // change-log entries after SetUp
  // Every listed backup is whole: it opens with the key and checks out.
  void expect_no_half_backup() {
    auto key = *m.stored_key("database-key");
    for (const auto& name : m.listed_backups()) {
      EXPECT_TRUE(check_database_file(m.backups_folder() / name, key)) << name;
    }
  }
  // After the next unlock: the records and every change-log entry are there
  // and the chain checks out; no half backup is listed.
  void expect_unlocks_intact() {
    // Checked before the unlock, so a half backup may not be listed even for the time until the
    // unlock cleans up.
    expect_no_half_backup();
    m.close_database();
    auto unlocked = m.unlock_here();
    ASSERT_TRUE(unlocked) << unlocked.error();
    EXPECT_EQ(m.leftover_working_files(), std::vector<std::string>{});
    EXPECT_EQ(m.client_names(), std::vector<std::string>{"Ada"});
    EXPECT_GE(m.count("SELECT count(*) FROM change_log"), entries);
    EXPECT_TRUE(check_database_file(m.app->database_path, *m.stored_key("database-key")));
  }
};

TEST_F(BackupFaults, FailAtEveryStep) {
  std::vector<std::string> names;
  {
    // The twin goes through the same history as SetUp, old backup included, so its steps match
    // those of m. HOME is pointed back to m's folder afterwards.
    BackupMachine probe;  // learn the steps on a twin
    probe.create_database();
    probe.clock.seconds -= 86400 * 3000;
    step(probe, BackupMode::Forced);
    probe.clock.seconds += 86400 * 3000;
    probe.add_client("Ada");
    std::vector<std::string> seen;
    // Passes every step and only writes down its name.
    ScopedStepHook hook([&](std::string_view s) -> std::optional<int> {
      seen.emplace_back(s);
      return std::nullopt;
    });
    step(probe, BackupMode::Forced);
    names = seen;
    ::setenv("HOME", m.home.path().c_str(), 1);
  }
  // Fixes the order too. The loop below looks up its expectation by name and would throw on one
  // missing from the table.
  ASSERT_EQ(names, (std::vector<std::string>{"backup.folder", "backup.export", "backup.sync", "backup.check",
                                             "backup.rename", "backup.rename.sync_folder", "backup.stat",
                                             "backup.prune", "backup.prune", "backup.state"}));
  const std::string io = "Input/output error (os error 5)";
  struct Expect {
    BackupOutcome::Kind kind;
    std::string text;
  };
  // The line runs after backup.stat. A fault up to there fails the backup; once the file is whole,
  // named and measured, a fault in pruning or in writing the state still answers Made.
  std::map<std::string, Expect> expected = {
      {"backup.folder", {BackupOutcome::Kind::Failed, "The backup folder couldn't be used: " + io}},
      {"backup.export", {BackupOutcome::Kind::Failed, io}},
      {"backup.sync", {BackupOutcome::Kind::Failed, "The backup folder couldn't be used: " + io}},
      {"backup.check", {BackupOutcome::Kind::Failed, io}},
      {"backup.rename", {BackupOutcome::Kind::Failed, "The backup folder couldn't be used: " + io}},
      // The whole backup took its name, but its folder wasn't synced: the step
      // still fails, so a later one backs up again.
      {"backup.rename.sync_folder", {BackupOutcome::Kind::Failed, "The backup folder couldn't be used: " + io}},
      {"backup.stat", {BackupOutcome::Kind::Failed, "The backup folder couldn't be used: " + io}},
      {"backup.prune", {BackupOutcome::Kind::Made, ""}},
      {"backup.state", {BackupOutcome::Kind::Made, ""}},
  };
  for (size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE("fail at " + std::to_string(k) + " " + names[k]);
    // Moves the clock so that each round dates its backup anew; all rounds share one machine.
    m.clock.seconds += 10;
    std::optional<int64_t> recorded_before = m.app->last_backup.last_change_id;
    size_t seen = 0;
    BackupOutcome outcome;
    {
      ScopedStepHook hook([&](std::string_view) -> std::optional<int> {
        // Counting calls, not comparing names, picks out exactly one step even where a name such
        // as backup.prune occurs twice. The hook ends with the block, so the unlock afterwards
        // runs without faults.
        return seen++ == k ? std::optional<int>(EIO) : std::nullopt;
      });
      outcome = step(m, BackupMode::Forced);
    }
    const Expect& e = expected.at(names[k]);
    EXPECT_EQ(outcome.kind, e.kind);
    EXPECT_EQ(outcome.error, e.text);
    if (e.kind == BackupOutcome::Kind::Failed) {
      EXPECT_EQ(m.app->last_backup.last_error, e.text);
      // A failed step must not move the recorded id, or the next periodic step would take the
      // changes as backed up and skip.
      EXPECT_EQ(m.app->last_backup.last_change_id, recorded_before);
    }
    // Looks at the raw folder entries, because the listing leaves .partial files out and would
    // hide one left behind.
    for (const auto& entry : BackupMachine::entries(m.backups_folder())) {
      EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
    }
    expect_unlocks_intact();
  }
}

// The number of steps isn't fixed here: k grows until a run gets through without being killed. The
// database is closed again after each check, so each run starts from the same closed state.
TEST_F(BackupFaults, KillAtEveryStep) {
  m.close_database();
  for (size_t k = 0;; ++k) {
    SCOPED_TRACE("kill at " + std::to_string(k));
    m.clock.seconds += 10;
    bool killed = m.run_killed_at(k, [&] { step(m, BackupMode::Forced); });
    expect_unlocks_intact();
    m.close_database();
    if (!killed) {
      // The steps before pruning have the indexes 0 to 6. Ending sooner would mean that kills were
      // missed, and a hook that never fires would otherwise pass at k = 0.
      EXPECT_GE(k, 7u);
      break;
    }
  }
}

}  // namespace
}  // namespace orrimel
