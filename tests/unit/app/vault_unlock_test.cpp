// unlock and unlock_with_recovery_key through dispatch_command, with real
// database files, the file secret store and the scripted prompt.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/unlock.h"
#include "db/db.h"
#include "support/store_fixture.h"
#include "support/vault_fixture.h"
#include "vault/keychain.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

// The prompt records the reason it was shown with, and the tests compare these two texts in full,
// which tells a plain unlock from one with the recovery key.
constexpr const char* UNLOCK_REASON = "unlock your client records";
constexpr const char* RECOVERY_REASON = "unlock your client records with the recovery key";
// This and the next two are whole answers compared with ==, so a change of wording in the English
// texts has to be made here too.
constexpr const char* KEY_MISSING =
    "The database key is missing from the keyring. Restore it with the recovery key.";
constexpr const char* KEY_DAMAGED = "The database key in the keyring is damaged.";
constexpr const char* WRONG_KEY = "The database key is wrong, or the file isn't an Orrimel database.";

// Gives a key in the form the secret store keeps it, so the result can go straight into set_item
// or be compared with what item returns.
std::string hex_text(const DatabaseKey& key) {
  auto bytes = key_hex_bytes(key);
  return std::string(bytes.begin(), bytes.end());
}

class Unlock : public test::VaultTest {
 protected:
  std::filesystem::path db_path() { return app->database_path; }
  // Leaves a one-byte file that is no database. The stream is a temporary, so the file is closed
  // before the next statement runs.
  void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }
  // A database file under `key` at the database path, and nothing open.
  void make_database(const DatabaseKey& key) { (void)test::open_test_db(db_path(), key); }
};

// With neither a file nor an item, unlock has to make both. The later tests rely on this to get a
// working database from a bare unlock_ok.
TEST_F(Unlock, FirstUnlockCreatesKeyAndDatabase) {
  ASSERT_FALSE(std::filesystem::exists(db_path()));
  Json overview = unlock_ok();
  EXPECT_EQ(overview["schema_version"], 8);
  EXPECT_TRUE(overview["change_log"]["ok"].get<bool>());
  EXPECT_TRUE(std::filesystem::exists(db_path()));
  auto stored = item(DATABASE_KEY_ITEM);
  ASSERT_TRUE(stored.has_value());
  // Two lower-case hex digits for each of the key's 32 bytes.
  EXPECT_EQ(stored->size(), 64u);
  EXPECT_EQ(stored->find_first_not_of("0123456789abcdef"), std::string::npos);
  // The checks above cover only the form of the item. This one shows that it is the key the open
  // database really uses.
  with_open_db([&](Db& db) { EXPECT_EQ(hex_text(db.key()), *stored); });
  EXPECT_EQ(prompt.asked(), std::vector<std::string>{UNLOCK_REASON});
}

// The second answer must equal the first in full, and the prompt count stays at 1 because the open
// database is reused.
TEST_F(Unlock, WhileUnlockedAnswersTheOverviewWithoutPrompting) {
  Json first = unlock_ok();
  Json again = unlock_ok();
  EXPECT_EQ(again, first);
  EXPECT_EQ(prompt.asked().size(), 1u);
}

// The row written before the lock shows that the same file is opened again, not a fresh one. The
// stored key must be unchanged, and the second unlock needs its own prompt.
TEST_F(Unlock, AfterLockOpensTheSameDatabaseAgain) {
  unlock_ok();
  write("INSERT INTO contacts (first_name) VALUES ('Ada')");
  auto key = item(DATABASE_KEY_ITEM);
  lock();
  ASSERT_FALSE(unlocked());
  unlock_ok();
  EXPECT_EQ(count("SELECT count(*) FROM contacts"), 1);
  EXPECT_EQ(item(DATABASE_KEY_ITEM), key);
  EXPECT_EQ(prompt.asked().size(), 2u);
}

// A new key is right only when there is no file yet. Made here, it could not open the existing
// database and would hide the fact that the real key is gone, so unlock fails and stores nothing.
TEST_F(Unlock, MissingItemWithExistingFileMakesNoKey) {
  unlock_ok();
  lock();
  secrets.delete_password(DATABASE_KEY_ITEM);
  Reply reply = call("unlock");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), KEY_MISSING);
  EXPECT_FALSE(item(DATABASE_KEY_ITEM).has_value());
  EXPECT_FALSE(unlocked());
}

TEST_F(Unlock, DamagedItemIsReported) {
  unlock_ok();
  lock();
  set_item(DATABASE_KEY_ITEM, "not hex");
  Reply reply = call("unlock");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), KEY_DAMAGED);
  // The damaged text is left as it was, not replaced with a new key.
  EXPECT_EQ(item(DATABASE_KEY_ITEM), "not hex");
}

// The file is under key 1 and the item holds key 2. With no pending key to try next, the mismatch
// is the final answer.
TEST_F(Unlock, WrongKeyWithoutPendingKey) {
  make_database(test::fixed_key(1));
  set_item(DATABASE_KEY_ITEM, hex_text(test::fixed_key(2)));
  Reply reply = call("unlock");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), WRONG_KEY);
  EXPECT_FALSE(unlocked());
}

// The states a key change can stop in, each settled by the next unlock.
struct KeyChangeCase {
  // Used as the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  bool file_under_new_key;  // the files were already swapped
  // The pending item holds the new key.
  bool pending_present;
  // The rekeying file and its -wal companion exist.
  bool rekeying_left;
  // The before-key-change file and its -shm companion exist.
  bool before_change_left;
};

class InterruptedKeyChange : public Unlock, public ::testing::WithParamInterface<KeyChangeCase> {};

// The database item holds the old key in every case, so the outcome depends on which key opens the
// file. In swapped_before_item_update the file is under key 20 and the items hold 10 and 20: key
// 10 fails, the pending key 20 opens it, and 20 becomes the database item. In
// pending_written_before_copy key 10 still opens the file, so the pending 20 is dropped.
TEST_P(InterruptedKeyChange, IsSettled) {
  const auto& c = GetParam();
  DatabaseKey old_key = test::fixed_key(10);
  DatabaseKey new_key = test::fixed_key(20);
  make_database(c.file_under_new_key ? new_key : old_key);
  set_item(DATABASE_KEY_ITEM, hex_text(old_key));
  if (c.pending_present) set_item(PENDING_KEY_ITEM, hex_text(new_key));
  auto rekeying = rekeying_path(db_path());
  auto before = before_key_change_path(db_path());
  EXPECT_EQ(rekeying.filename(), "orrimel.db.rekeying");
  EXPECT_EQ(before.filename(), "orrimel.db.before-key-change");
  if (c.rekeying_left) {
    touch(rekeying);
    touch(rekeying.string() + "-wal");
  }
  if (c.before_change_left) {
    touch(before);
    touch(before.string() + "-shm");
  }

  unlock_ok();
  // The file decides, not the items: whichever key it is under must end up as the stored one.
  DatabaseKey winner = c.file_under_new_key ? new_key : old_key;
  with_open_db([&](Db& db) { EXPECT_EQ(db.key(), winner); });
  EXPECT_EQ(item(DATABASE_KEY_ITEM), hex_text(winner));
  EXPECT_FALSE(item(PENDING_KEY_ITEM).has_value());
  // Both names and both suffixes are checked in every case, including those where the file was
  // never made.
  for (const auto& path : {rekeying, before}) {
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal")) << path;
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-shm")) << path;
  }
}

// Both cases with a swapped file also have the pending key. Without it neither item would open the
// file, and unlock would answer WRONG_KEY instead of settling anything.
INSTANTIATE_TEST_SUITE_P(
    States, InterruptedKeyChange,
    ::testing::Values(KeyChangeCase{"pending_written_before_copy", false, true, false, false},
                      KeyChangeCase{"copy_made_before_swap", false, true, true, false},
                      KeyChangeCase{"copy_and_kept_file_before_swap", false, true, true, true},
                      KeyChangeCase{"swapped_before_item_update", true, true, false, true},
                      KeyChangeCase{"swapped_nothing_left", true, true, false, false},
                      KeyChangeCase{"working_files_without_pending", false, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Key 2 doesn't open a file under key 1, so unlock goes on to the pending item. Text that isn't a
// key must be reported as damaged, not as a wrong key.
TEST_F(Unlock, PendingKeyThatIsDamagedOrWrong) {
  make_database(test::fixed_key(1));
  set_item(DATABASE_KEY_ITEM, hex_text(test::fixed_key(2)));
  set_item(PENDING_KEY_ITEM, "damaged");
  Reply damaged = call("unlock");
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error(), KEY_DAMAGED);

  // This pending key is well formed but is not key 1 either, so the answer changes from damaged to
  // wrong.
  set_item(PENDING_KEY_ITEM, hex_text(test::fixed_key(3)));
  Reply wrong = call("unlock");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(), WRONG_KEY);
  // Neither item changes, so the next unlock takes the same road.
  EXPECT_EQ(item(DATABASE_KEY_ITEM), hex_text(test::fixed_key(2)));
  EXPECT_EQ(item(PENDING_KEY_ITEM), hex_text(test::fixed_key(3)));
  EXPECT_FALSE(unlocked());
}

// A draft that outlived its session must be moved into its note at the next unlock, and its row
// removed.
TEST_F(Unlock, CommitsLeftoverDrafts) {
  unlock_ok();
  // The note starts as 'old', so the text 'typed later' can reach the notes table only from the
  // draft.
  write(
      "INSERT INTO contacts (id, first_name) VALUES (1, 'Ada');"
      "INSERT INTO notes (id, contact_id, body) VALUES (1, 1, 'old');");
  with_open_db([](Db& db) {
    test::exec(db, "INSERT INTO note_drafts (note_id, body) VALUES (1, 'typed later')");
  });
  // A lock commits drafts too; drop the database without it to leave one.
  { std::lock_guard lock(app->db.mutex); app->db.db.reset(); }
  unlock_ok();
  EXPECT_EQ(count("SELECT count(*) FROM note_drafts"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE body = 'typed later'"), 1);
}

// The rows lie one day on either side of the default bin period, so those binned 29 days ago stay
// and those binned 31 days ago go.
TEST_F(Unlock, PurgesTheBinAfterItsPeriod) {
  unlock_ok();
  // The dates are computed from the current time, so the ages hold whenever the test runs. Note 1
  // belongs to client 2 and both are overdue, so the purge meets a note that may already have gone
  // with its client.
  write(R"sql(
    INSERT INTO contacts (id, first_name, deleted_at) VALUES
      (1, 'Binned 29 days', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-29 days')),
      (2, 'Binned 31 days', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-31 days')),
      (3, 'Live', NULL);
    INSERT INTO notes (id, contact_id, body, deleted_at) VALUES
      (1, 2, 'goes with client 2', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-40 days')),
      (2, 3, 'binned 31 days', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-31 days')),
      (3, 3, 'binned 29 days', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-29 days'));
    INSERT INTO sessions (id, starts_at, deleted_at) VALUES
      (1, '2026-01-01T10:00:00.000Z', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-31 days')),
      (2, '2026-01-02T10:00:00.000Z', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-29 days'));
    INSERT INTO session_attendees (session_id, contact_id) VALUES (1, 3), (2, 3);
  )sql");
  // The purge is part of unlocking, so rows added to an open database are not touched until it has
  // been locked and unlocked again.
  lock();
  unlock_ok();
  // The inner ORDER BY fixes the order in which group_concat sees the ids. Client 2 is gone, while
  // client 1 is still within the period and client 3 was never binned.
  EXPECT_EQ(text("SELECT group_concat(id) FROM (SELECT id FROM contacts ORDER BY id)"), "1,3");
  EXPECT_EQ(text("SELECT group_concat(id) FROM (SELECT id FROM notes ORDER BY id)"), "3");
  EXPECT_EQ(text("SELECT group_concat(id) FROM (SELECT id FROM sessions ORDER BY id)"), "2");
  // Note 1 went with its client and was skipped without error.
  EXPECT_EQ(text("SELECT group_concat(table_name || ':' || row_id) FROM (SELECT table_name, row_id "
                 "FROM erasures WHERE table_name IN ('contacts', 'sessions', 'notes') "
                 "ORDER BY table_name, row_id)"),
            "contacts:2,notes:1,notes:2,sessions:1");

  // A shorter bin period purges the rest at the next unlock.
  lock();
  // The setting can be written only while the database is open, and this unlock still uses the old
  // period.
  unlock_ok();
  // The upsert works whether or not the setting already has a row.
  write("INSERT INTO settings (key, value) VALUES ('bin_days', '7') "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  lock();
  unlock_ok();
  // At 7 days everything binned 29 days ago is overdue: client 1, note 3 and session 2 go, and
  // only the live client is left.
  EXPECT_EQ(count("SELECT count(*) FROM contacts"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0);
}

TEST_F(Unlock, PromptFailuresAnswerTheirTextsAndNeverBlockTheNext) {
  // The scripted answers are used up in order, one for each of the three calls below.
  ASSERT_FALSE(prompt.enqueue(Json::parse(
      R"(["cancel", {"fail": "Authentication failure"}, {"unavailable": "No display is available."}])")));
  Reply cancelled = call("unlock");
  Reply refused = call("unlock");
  Reply unavailable = call("unlock");
  EXPECT_EQ(test::error_of(cancelled), "Unlock was cancelled.");
  EXPECT_EQ(test::error_of(refused), "Authentication failure");
  EXPECT_EQ(test::error_of(unavailable),
            "Unlocking with your password isn't available on this computer: No display is available.");
  // The prompt comes before any key or file is made, so three failures leave nothing on disk or in
  // the store.
  EXPECT_FALSE(std::filesystem::exists(db_path()));
  EXPECT_FALSE(item(DATABASE_KEY_ITEM).has_value());
  // Each failure must also end the state of being asked, or this call would be told that a prompt
  // is already open.
  unlock_ok();
}

TEST_F(Unlock, TwoPromptsAtOnce) {
  // A held prompt stays open until release, which gives the other calls a certain moment to arrive
  // in.
  ASSERT_FALSE(prompt.enqueue(Json::parse(R"([{"hold": true}])")));
  Reply first;
  // The call blocks while the prompt is held, so it needs its own thread. It writes to first,
  // which may be read only after the join.
  std::thread waiting([&] { first = call("unlock"); });
  while (prompt.open_prompts() == 0) std::this_thread::yield();
  Reply second = call("unlock");
  EXPECT_EQ(test::error_of(second), "Orrimel is already asking for your password. Finish that first.");
  Reply recovery = call("unlock_with_recovery_key",
                        {{"recoveryKey", format_recovery_key(test::fixed_key())}});
  // Release has to come before the join, or the join would wait for a prompt that never closes.
  prompt.release();
  waiting.join();
  ASSERT_TRUE(first.has_value()) << first.error();
  // The recovery-key call found no database yet, or the prompt open.
  EXPECT_FALSE(recovery.has_value());
  lock();
  unlock_ok();
  // One prompt for the held call and one for the last unlock: the calls refused in between asked
  // nothing.
  EXPECT_EQ(prompt.asked().size(), 2u);
}

// A secret store whose writes fail; reads and deletes reach the file store.
class WriteFailingStore : public SecretStore {
 public:
  // Keeps only a reference, so the inner store must outlive this one.
  explicit WriteFailingStore(SecretStore& inner) : inner_(inner) {}
  std::expected<std::vector<uint8_t>, int32_t> get_password(const std::string& account) override {
    return inner_.get_password(account);
  }
  // Nothing reaches the inner store, so whatever was there before can still be read afterwards.
  int32_t set_password(const std::string&, const std::vector<uint8_t>&) override { return -61; }
  void delete_password(const std::string& account) override { inner_.delete_password(account); }
  // Ignores the status code. The tests look for this text at the end of the answer.
  std::string status_message(int32_t) override { return "The store is read-only."; }

 private:
  SecretStore& inner_;
};

class UnlockWithFailingWrites : public Unlock {
 protected:
  // Rebuilds the state with the failing store (nothing is open yet).
  void use_failing_store() {
    // Copies the services and swaps only the secret store, so the prompt and the rest stay those
    // of the fixture.
    Services services = app->services;
    services.secrets = &failing;
    app = std::make_unique<AppState>(data_folder, services, std::nullopt);
  }
  // Wraps the fixture's own store, which is a base class member and therefore already built. The
  // item helper goes on showing what is really stored.
  WriteFailingStore failing{secrets};
};

// Key 20 opens the file, but storing it as the database key fails. Deletes still work in this
// store, so a pending item that survives shows it isn't removed before the write has succeeded.
// Deleted too early, the only stored key that opens the file would be lost.
TEST_F(UnlockWithFailingWrites, PromotingThePendingKeyKeepsItForNextTime) {
  make_database(test::fixed_key(20));
  set_item(DATABASE_KEY_ITEM, hex_text(test::fixed_key(10)));
  set_item(PENDING_KEY_ITEM, hex_text(test::fixed_key(20)));
  use_failing_store();
  Reply reply = call("unlock");
  EXPECT_EQ(test::error_of(reply), "The keyring couldn't be read: The store is read-only.");
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(item(PENDING_KEY_ITEM), hex_text(test::fixed_key(20)));
  EXPECT_EQ(item(DATABASE_KEY_ITEM), hex_text(test::fixed_key(10)));
}

// The key must be stored before the file is made, or a database would exist under a key that was
// kept nowhere.
TEST_F(UnlockWithFailingWrites, FirstKeyThatCannotBeStoredMakesNoDatabase) {
  use_failing_store();
  Reply reply = call("unlock");
  EXPECT_EQ(test::error_of(reply), "The keyring couldn't be read: The store is read-only.");
  EXPECT_FALSE(std::filesystem::exists(db_path()));
}

// The recovery key is the right one, so only the failed write stands in the way. Unlock reports it
// and leaves the database closed.
TEST_F(UnlockWithFailingWrites, RecoveryKeyThatCannotBeStoredStaysLocked) {
  make_database(test::fixed_key(5));
  use_failing_store();
  Reply reply = call("unlock_with_recovery_key", {{"recoveryKey", format_recovery_key(test::fixed_key(5))}});
  EXPECT_EQ(test::error_of(reply), "The keyring couldn't be read: The store is read-only.");
  EXPECT_FALSE(unlocked());
}

// unlock_with_recovery_key

class RecoveryUnlock : public Unlock {};

TEST_F(RecoveryUnlock, OpensOnAMachineWithNoSecretStoreItem) {
  unlock_ok();
  std::string recovery;
  // The recovery text is made from the key of the open database, so it has to be taken before the
  // lock.
  with_open_db([&](Db& db) { recovery = format_recovery_key(db.key()); });
  auto key = item(DATABASE_KEY_ITEM);
  lock();
  std::filesystem::remove(secrets.file());  // a new machine

  Reply reply = call("unlock_with_recovery_key", {{"recoveryKey", recovery}});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ((*reply)["schema_version"], 8);
  // The recovery key carries the whole database key: the item written back equals the one that was
  // removed.
  EXPECT_EQ(item(DATABASE_KEY_ITEM), key);
  EXPECT_EQ(prompt.asked().back(), RECOVERY_REASON);

  // With the item restored, a plain unlock works again.
  lock();
  unlock_ok();
}

TEST_F(RecoveryUnlock, TypedLooselyStillOpens) {
  unlock_ok();
  std::string recovery;
  with_open_db([&](Db& db) { recovery = format_recovery_key(db.key()); });
  lock();
  std::string loose;
  // Dashes become spaces and capitals become small letters, so "AB-CD" would turn into "ab cd".
  // The call then adds spaces in front and a line break at the end.
  for (char c : recovery) loose += c == '-' ? std::string(" ") : std::string(1, static_cast<char>(std::tolower(c)));
  Reply reply = call("unlock_with_recovery_key", {{"recoveryKey", "  " + loose + "\n"}});
  EXPECT_TRUE(reply.has_value()) << reply.error();
}

// Key 7 is a well-formed recovery key, so it passes the text check and gets as far as the prompt.
// Only opening the file shows that it belongs elsewhere, and the stored key must not be replaced.
TEST_F(RecoveryUnlock, AnotherDatabasesKeyIsRefusedAfterThePrompt) {
  unlock_ok();
  auto key = item(DATABASE_KEY_ITEM);
  lock();
  Reply reply = call("unlock_with_recovery_key", {{"recoveryKey", format_recovery_key(test::fixed_key(7))}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "That recovery key doesn't open this database.");
  EXPECT_EQ(prompt.asked().back(), RECOVERY_REASON);
  EXPECT_EQ(item(DATABASE_KEY_ITEM), key);
  EXPECT_FALSE(unlocked());
}

TEST_F(RecoveryUnlock, MalformedKeyFailsBeforeAnyPromptOrFile) {
  struct Case {
    std::string text;
    std::string answer;
  };
  // "U" is also far too short, yet gets the answer about characters, so that check comes first.
  // "0000-0000" counts as 8 characters. The 55 zeros have the right length and permitted
  // characters, and fail only the check for mistyped ones.
  const std::vector<Case> cases = {
      {"U", "That recovery key isn't right: it has a character that isn't used in recovery keys"},
      {"", "That recovery key isn't right: it should be 55 characters, not counting dashes"},
      {"0000-0000", "That recovery key isn't right: it should be 55 characters, not counting dashes"},
      {std::string(55, '0'), "That recovery key isn't right: one or more characters are wrong"},
  };
  for (const auto& c : cases) {
    Reply reply = call("unlock_with_recovery_key", {{"recoveryKey", c.text}});
    EXPECT_EQ(test::error_of(reply), c.answer) << c.text;
  }
  // Checked after all four calls, so none of them asked, made a file or wrote an item.
  EXPECT_TRUE(prompt.asked().empty());
  EXPECT_TRUE(std::filesystem::is_empty(data_folder));
  EXPECT_FALSE(std::filesystem::exists(secrets.file()));
}

// The key is well formed, so the missing file is the reason for the answer, given before anyone is
// asked for a password.
TEST_F(RecoveryUnlock, NoDatabaseYetAnswersWithoutPrompt) {
  Reply reply = call("unlock_with_recovery_key", {{"recoveryKey", format_recovery_key(test::fixed_key())}});
  EXPECT_EQ(test::error_of(reply), "There's no database on this computer yet. Restore one from a backup instead.");
  EXPECT_TRUE(prompt.asked().empty());
  EXPECT_TRUE(std::filesystem::is_empty(data_folder));
}

// Opening with the recovery key does none of the tidying of a plain unlock. Client 1 is 40 days in
// the bin and client 2 is blank, yet both are still there, as is the pending key. The plain unlock
// afterwards clears all three.
TEST_F(RecoveryUnlock, LeavesTheBinAndBlankClientsForTheNextUnlock) {
  unlock_ok();
  std::string recovery;
  with_open_db([&](Db& db) { recovery = format_recovery_key(db.key()); });
  write("INSERT INTO contacts (id, first_name, deleted_at) VALUES "
        "(1, 'Old', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-40 days')); "
        "INSERT INTO contacts (id) VALUES (2);");
  lock();
  // Set while locked, so the recovery unlock meets a pending key that has nothing to do with this
  // database.
  set_item(PENDING_KEY_ITEM, hex_text(test::fixed_key(3)));
  ASSERT_TRUE(call("unlock_with_recovery_key", {{"recoveryKey", recovery}}).has_value());
  EXPECT_EQ(count("SELECT count(*) FROM contacts"), 2);
  EXPECT_TRUE(item(PENDING_KEY_ITEM).has_value());
  lock();
  unlock_ok();
  EXPECT_EQ(count("SELECT count(*) FROM contacts"), 0);
  EXPECT_FALSE(item(PENDING_KEY_ITEM).has_value());
}

TEST_F(RecoveryUnlock, MissingArgumentIsTheShellsText) {
  Reply reply = call("unlock_with_recovery_key");
  ASSERT_FALSE(reply.has_value());
  // Only the argument's name is looked for, so the rest of the wording may change.
  EXPECT_NE(reply.error().find("recoveryKey"), std::string::npos) << reply.error();
  EXPECT_TRUE(prompt.asked().empty());
}

}  // namespace
}  // namespace orrimel
