// Settings: accessors, the typed readers, the auto-lock loader and the
// command set_auto_lock_minutes.
#include <gtest/gtest.h>

#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "db/batch.h"
#include "db/settings.h"
#include "db/statement.h"
#include "support/core_fixture.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::text;

// Checks settings from the raw accessors up to the command that changes the auto-lock time. Values
// are stored as text without a range check, and the typed readers turn unusable text into a
// default when it is read. The database tests follow each write into the change log through log(),
// which lists action and source in id order. The auto-lock tests then compare three places that
// have to agree: the stored row, the minutes held in the app state and the time of last activity.
class SettingsTest : public test::StoreTest {
 protected:
  std::string log() {
    return text(db(), "SELECT group_concat(action || ':' || source, ' ') FROM "
                      "(SELECT * FROM change_log WHERE table_name = 'settings' ORDER BY id)")
        .value_or("");
  }
};

TEST_F(SettingsTest, PutAndDeleteAreBatchesOfTheirOwn) {
  Db& d = db();
  EXPECT_EQ(*get_setting(d, "bin_days"), "30");
  // The outer result is a success and the inner optional is empty: a key that isn't there is not
  // an error.
  EXPECT_EQ(*get_setting(d, "nothing"), std::nullopt);

  ASSERT_TRUE(put_setting(d, ChangeSource::Typed, "session_minutes", "50"));
  // The rowid is kept to show that a second put updates the row in place. Replacing it by a delete
  // and an insert could give a new rowid and would log other actions.
  auto rowid = count(d, "SELECT rowid FROM settings WHERE key = 'session_minutes'");
  ASSERT_TRUE(put_setting(d, ChangeSource::Typed, "session_minutes", "45"));
  ASSERT_TRUE(put_setting(d, ChangeSource::Typed, "session_minutes", "45"));  // no entry
  EXPECT_EQ(count(d, "SELECT rowid FROM settings WHERE key = 'session_minutes'"), rowid);
  ASSERT_TRUE(delete_setting(d, ChangeSource::System, "session_minutes"));
  // Deleting a key that isn't there succeeds and adds no entry, which is why the log below ends
  // with the delete before it.
  ASSERT_TRUE(delete_setting(d, ChangeSource::Typed, "never_there"));
  EXPECT_EQ(log(), "insert:typed update:typed delete:system");
  EXPECT_EQ(*get_setting(d, "session_minutes"), std::nullopt);

  // While sample is set, a Typed write is logged as 'sample', but a System write keeps 'system'.
  // The flag is reset by hand, since later writes on this Db would be marked too.
  d.sample = true;
  ASSERT_TRUE(put_setting(d, ChangeSource::Typed, "sample_label_ids", "1,2"));
  ASSERT_TRUE(put_setting(d, ChangeSource::System, "key_changed_at", "1"));
  d.sample = false;
  EXPECT_EQ(log(), "insert:typed update:typed delete:system insert:sample insert:system");
  EXPECT_TRUE(verify_change_log(d.connection())->ok);
}

TEST_F(SettingsTest, FailedPutLeavesTheOldValue) {
  Db& d = db();
  // A trigger that refuses the write stands in for a failing engine.
  exec(d, "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON settings "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // bin_days has a default row, so this put takes the update path and meets the trigger. An insert
  // would pass it.
  auto put = put_setting(d, ChangeSource::Typed, "bin_days", "40");
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().text, "refused");
  EXPECT_EQ(*get_setting(d, "bin_days"), "30");
  // The refused write leaves no log entry behind either.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 0);
}

TEST(SettingReaders, DefaultCurrency) {
  // Trailing spaces are not trimmed, so "EUR " falls back. The last case is three bytes but two
  // characters, so a check of the byte length alone would wrongly accept it.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {"USD", "USD"}, {"gbp", "GBP"}, {"EUR ", "GBP"}, {"EURO", "GBP"},
      {std::nullopt, "GBP"}, {"", "GBP"}, {"E\xc3\x89", "GBP"}};
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(currency_or_default(stored), expected) << stored.value_or("missing");
  }
}

TEST(SettingReaders, BinDays) {
  // A leading plus sign is allowed, and whole numbers from 1 up to the largest int64 are kept.
  // Zero, negatives, fractions and a number too large for int64 give 30.
  const std::pair<std::optional<std::string>, int64_t> cases[] = {
      {"+45", 45}, {"400", 400}, {"0", 30}, {"-3", 30}, {"7.5", 30}, {" 30", 30},
      {std::nullopt, 30}, {"", 30}, {"+", 30}, {"+-3", 30}, {"-", 30}, {"99999999999999999999", 30},
      {"9223372036854775807", 9223372036854775807}, {"1", 1}};
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(bin_days_or_default(stored), expected) << stored.value_or("missing");
  }
}

TEST(SettingReaders, AutoLockMinutes) {
  // The accepted range is 1 to 60 with both ends included. Anything else gives 10, not the nearest
  // limit: "61" becomes 10, not 60. Spaces on either side also make the value unusable.
  const std::pair<std::optional<std::string>, uint64_t> cases[] = {
      {"+5", 5}, {"60", 60}, {"1", 1}, {"0", 10}, {"61", 10}, {"-5", 10}, {" 5", 10},
      {"5 ", 10}, {std::nullopt, 10}, {"", 10}, {"99999999999999999999999", 10}};
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(auto_lock_minutes_or_default(stored), expected) << stored.value_or("missing");
  }
}

TEST_F(SettingsTest, TypedReadersReadTheDatabase) {
  Db& d = db();
  // A new database has no default_currency row, so GBP comes from the fallback, while 30 is the
  // stored default.
  EXPECT_EQ(*get_default_currency(d), "GBP");
  EXPECT_EQ(*get_bin_days(d), 30);
  ASSERT_TRUE(put_setting(d, ChangeSource::Typed, "default_currency", "USD"));
  // The text goes in as "+45" and is parsed at each read, so put_setting accepts what the reader
  // has to cope with.
  ASSERT_TRUE(put_setting(d, ChangeSource::Typed, "bin_days", "+45"));
  EXPECT_EQ(*get_default_currency(d), "USD");
  EXPECT_EQ(*get_bin_days(d), 45);
}

// With an application state: the loader and the command.
class AutoLockTest : public test::UnlockedAppTest {
 protected:
  // Copies the value out under activity_mutex, so the comparison runs after the lock is released.
  uint64_t minutes() {
    std::lock_guard lock(app.activity_mutex);
    return app.activity.auto_lock_minutes;
  }
  MonoInstant last_activity() {
    std::lock_guard lock(app.activity_mutex);
    return app.activity.last_activity;
  }
  Reply set(Json args) { return call("set_auto_lock_minutes", std::move(args)); }
  std::optional<std::string> stored() { return *get_setting(app_db(), "auto_lock_minutes"); }
};

TEST_F(AutoLockTest, LoaderSetsMinutesAndClearsWriterFingerprints) {
  {
    // The inner block releases the mutex before the loader works on this same state. Each field
    // gets a value other than its empty one, so the checks below can tell cleared from kept.
    std::lock_guard lock(app.executor_writer_mutex);
    app.executor_writer.written_fingerprints[1] = {1};
    app.executor_writer.pending_fingerprint = std::array<uint8_t, 32>{2};
    app.executor_writer.seen = true;
    app.executor_writer.problem = "kept";
    app.executor_writer.needs_rewrite = true;
  }
  ASSERT_TRUE(put_setting(app_db(), ChangeSource::Typed, "auto_lock_minutes", "+5"));
  // Moves the clock on, so a refreshed last_activity differs from the one set at the start.
  doubles.clock.advance(std::chrono::minutes(3));
  apply_auto_lock_setting(app, app_db());
  EXPECT_EQ(minutes(), 5u);
  EXPECT_EQ(last_activity(), doubles.clock.now());
  std::lock_guard lock(app.executor_writer_mutex);
  EXPECT_TRUE(app.executor_writer.written_fingerprints.empty());
  EXPECT_FALSE(app.executor_writer.pending_fingerprint);
  EXPECT_FALSE(app.executor_writer.seen);
  // The loader forgets the fingerprints and the seen flag, but a reported problem and a pending
  // rewrite survive it.
  EXPECT_EQ(app.executor_writer.problem, "kept");
  EXPECT_TRUE(app.executor_writer.needs_rewrite);
}

TEST_F(AutoLockTest, LoaderFallsBackTo10AndKeepsMinutesOnAFailedRead) {
  // put_setting stores 61 although it is out of range, and the loader ends up with the default.
  ASSERT_TRUE(put_setting(app_db(), ChangeSource::Typed, "auto_lock_minutes", "61"));
  apply_auto_lock_setting(app, app_db());
  EXPECT_EQ(minutes(), 10u);
  {
    std::lock_guard lock(app.activity_mutex);
    // 7 is neither the default 10 nor the stored 61, so finding it afterwards proves that the
    // failed read left the minutes alone.
    app.activity.auto_lock_minutes = 7;
  }
  // With the table renamed the query fails, which is different from a missing row: a missing row
  // would give 10.
  exec(app_db(), "ALTER TABLE settings RENAME TO settings_gone");
  doubles.clock.advance(std::chrono::minutes(1));
  apply_auto_lock_setting(app, app_db());
  EXPECT_EQ(minutes(), 7u);
  // Activity is refreshed even when the read fails.
  EXPECT_EQ(last_activity(), doubles.clock.now());
}

TEST_F(AutoLockTest, CommandChecksAndWrites) {
  // The nearest values outside the range on each side.
  for (int bad : {0, 61}) {
    EXPECT_EQ(set({{"minutes", bad}}), Reply(fail(translate("db.autoLockRange"))));
  }
  EXPECT_EQ(stored(), "10");
  EXPECT_EQ(minutes(), 10u);
  // A value of the wrong type is refused while the arguments are read, with a text that names the
  // argument, and not with the range message. Negative and fractional numbers are refused too, and
  // the stored value stays at 10.
  auto as_text = set({{"minutes", "5"}});
  ASSERT_FALSE(as_text);
  EXPECT_TRUE(as_text.error().starts_with("invalid args `minutes` for command `set_auto_lock_minutes`"))
      << as_text.error();
  EXPECT_FALSE(set({{"minutes", -1}}));
  EXPECT_FALSE(set({{"minutes", 1.5}}));
  EXPECT_EQ(stored(), "10");

  doubles.clock.advance(std::chrono::minutes(2));
  // The command both stores the value and applies it to the running app, so no new unlock is
  // needed for it to count.
  EXPECT_EQ(set({{"minutes", 60}}), Reply(Json(nullptr)));
  EXPECT_EQ(stored(), "60");
  EXPECT_EQ(minutes(), 60u);
  EXPECT_EQ(last_activity(), doubles.clock.now());
  EXPECT_EQ(text(app_db(), "SELECT source FROM change_log ORDER BY id DESC LIMIT 1"), "typed");

  lock();
  EXPECT_EQ(set({{"minutes", 5}}), Reply(fail(translate("locked"))));
  // Locking leaves the minutes in memory as they were, and the refused command doesn't change
  // them.
  EXPECT_EQ(minutes(), 60u);
}

}  // namespace
}  // namespace orrimel
