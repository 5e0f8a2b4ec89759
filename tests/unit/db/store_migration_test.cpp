// Migrations from every older schema version, and the version 8 money step.
#include <gtest/gtest.h>

#include "db/batch.h"
#include "db/chain.h"
#include "db/schema.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::fixed_key;
using test::text;

// Creates files at older schema versions, opens them with the current code and compares what the
// migration made of schema, fees, settings and log. schema_of() flattens the objects of a database
// into one sorted text for comparison, and write() seeds through a batch so that a migrated file
// has a chain to verify. The MoneyText cases fix how an amount is split from its currency sign,
// and the failure tests reopen the file to see which version was kept.
std::string schema_of(Db& db) {
  return text(db, "SELECT group_concat(type || ' ' || name || ': ' || ifnull(sql, ''), char(10)) "
                  "FROM (SELECT * FROM sqlite_master ORDER BY type, name)")
      .value_or("");
}

// Throws instead of asserting, because a failed ASSERT would leave just this helper and let the
// test go on without its seed rows.
void write(Db& db, std::string_view sql) {
  auto done = write_batch(db, ChangeSource::Typed, [&](Db& d) -> DbResult<int64_t> {
    return execute(d.connection(), sql);
  });
  if (!done) throw std::runtime_error(done.error().text);
}

// A currency is recognised when the trimmed text has a pound or euro sign at one end and the rest
// is digits, optionally with a point or comma and one or two decimals. Otherwise the trimmed text
// comes back whole without a currency. So "80.50 €" gives 80.50 and EUR, while "£80.505", with
// three decimals, stays as it is. A decimal comma is kept, not turned into a point.
TEST(MoneyText, ReadsPoundAndEuroAmounts) {
  struct Case {
    const char* text;
    const char* amount;
    std::optional<std::string> currency;
  };
  const Case cases[] = {
      {"\u00a380", "80", "GBP"},
      {"  \u00a3 80.50 ", "80.50", "GBP"},
      {"80.50 \u20ac", "80.50", "EUR"},
      {"\u20ac 80,5", "80,5", "EUR"},
      {"80\u00a3", "80", "GBP"},
      {"\u00a31,000.00", "\u00a31,000.00", std::nullopt},
      {"80 per session", "80 per session", std::nullopt},
      {"\u00a3.50", "\u00a3.50", std::nullopt},
      {"\u00a380.", "\u00a380.", std::nullopt},
      {"\u00a380.505", "\u00a380.505", std::nullopt},
      {"\u00a3", "\u00a3", std::nullopt},
      {"\u00a3\u20ac80", "\u00a3\u20ac80", std::nullopt},
      {"\u20ac80\u00a3", "\u20ac80\u00a3", std::nullopt},  // neither rest is an amount
      {"  ", "", std::nullopt},
      {"80", "80", std::nullopt},
      // White space is Unicode's, around the text and around the amount.
      {"\u00a380\u00a0", "80", "GBP"},
      {"\u2003\u20ac 80,5", "80,5", "EUR"},
      {"\u3000\u00a3\u202f80.50\u2028", "80.50", "GBP"},
      {"80\u2009\u20ac\u0085", "80", "EUR"},
      {"\u00a0per session\u00a0", "per session", std::nullopt},
      {"\u00a380\u200b", "\u00a380\u200b", std::nullopt},  // a zero-width space is no white space
      {"\u00a0\u2003", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_money_text(c.text), (MoneyText{c.amount, c.currency})) << c.text;
  }
}

class MigrationTest : public test::StoreTest {};

TEST_F(MigrationTest, EveryOlderVersionEndsWithTheSameSchema) {
  // The reference is a new file brought to the current version, so no expected schema has to be
  // written out here.
  const std::string fresh = schema_of(db());
  for (int version = 1; version <= 7; ++version) {
    SCOPED_TRACE(version);
    auto file = dir.file("v" + std::to_string(version) + ".db");
    {
      Db old = test::create_at_version(file, version);
      EXPECT_EQ(count(old, "PRAGMA user_version"), version);
      write(old, "INSERT INTO contacts (first_name, default_fee) VALUES ('Ann', '\u00a370')");
      write(old, "INSERT INTO settings (key, value) VALUES ('default_fee', '\u00a380')");
    }
    // The scope above has closed the old handle, so this opening runs the remaining steps on a
    // file that no other connection holds.
    Db migrated = test::open_test_db(file);
    EXPECT_EQ(count(migrated, "PRAGMA user_version"), 8);
    // Compares the stored SQL as well as the names, so a table or trigger that a step words
    // differently fails too.
    EXPECT_EQ(schema_of(migrated), fresh);
    EXPECT_EQ(text(migrated, "SELECT default_fee || '/' || fee_currency FROM contacts"), "70/GBP");
    EXPECT_EQ(text(migrated, "SELECT value FROM settings WHERE key = 'default_fee'"), "80");
    EXPECT_EQ(text(migrated, "SELECT value FROM settings WHERE key = 'default_currency'"), "GBP");
    // Entries sealed before the migration and those it added must verify as one chain.
    auto report = verify_change_log(migrated.connection());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->ok) << report->problem.value_or("");
  }
}

TEST_F(MigrationTest, Version8ConvertsFeesOfAnExistingDatabase) {
  {
    Db old = test::create_at_version(path, 7);
    write(old, "INSERT INTO settings (key, value) VALUES ('default_fee', '\u00a380')");
    write(old,
          "INSERT INTO contacts (id, first_name, default_fee) VALUES "
          "(1, 'a', '\u00a370'), (2, 'b', '80 per session'), (3, 'c', NULL), (4, 'd', '\u20ac 80,5')");
  }
  Db& d = db();
  // Client 1 is split into 70 and GBP. Client 2's text is no plain amount, so it stays and gets
  // GBP, the same as default_currency. Client 3 has no fee and so gets no currency. Client 4 keeps
  // its text with the euro sign, though the parser could split it, and also carries GBP.
  EXPECT_EQ(text(d, "SELECT group_concat(id || ':' || ifnull(default_fee, 'NULL') || ':' || "
                    "ifnull(fee_currency, 'NULL'), ' ') FROM (SELECT * FROM contacts ORDER BY id)"),
            "1:70:GBP 2:80 per session:GBP 3:NULL:NULL 4:\u20ac 80,5:GBP");
  EXPECT_EQ(text(d, "SELECT value FROM settings WHERE key = 'default_fee'"), "80");
  EXPECT_EQ(text(d, "SELECT value FROM settings WHERE key = 'default_currency'"), "GBP");
  // The conversion is one sealed batch with the source system.
  EXPECT_EQ(count(d, "SELECT count(DISTINCT batch_id) FROM change_log WHERE source = 'system'"), 1);
  // The new default_currency row is inserted first, then the existing default_fee is updated, then
  // the contacts by id. Contact 3 is absent because nothing in its row changed.
  EXPECT_EQ(text(d, "SELECT group_concat(table_name || ':' || row_id || ':' || action, ' ') FROM "
                    "(SELECT * FROM change_log WHERE source = 'system' ORDER BY id)"),
            "settings:5:insert settings:4:update contacts:1:update contacts:2:update "
            "contacts:4:update");
  // An entry without a hash would be one that was logged but not sealed.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log WHERE hash IS NULL"), 0);
  // The re-created contacts triggers log every column, fee_currency included.
  EXPECT_EQ(text(d, "SELECT fields FROM change_log WHERE table_name = 'contacts' AND row_id = 1 "
                    "AND source = 'system'"),
            R"(["default_fee","fee_currency"])");
  EXPECT_TRUE(verify_change_log(d.connection())->ok);
}

TEST_F(MigrationTest, ExistingCurrencySettingIsKept) {
  {
    Db old = test::create_at_version(path, 7);
    write(old, "INSERT INTO settings (key, value) VALUES ('default_currency', 'EUR')");
  }
  EXPECT_EQ(text(db(), "SELECT value FROM settings WHERE key = 'default_currency'"), "EUR");
}

TEST_F(MigrationTest, ContactUpdatesLogEveryColumnAndSkipUnchangedValues) {
  Db& d = db();
  write(d, "INSERT INTO contacts (id, first_name) VALUES (1, 'Ann')");
  write(d, "UPDATE contacts SET first_name = 'Ann' WHERE id = 1");
  // Still the insert alone: writing the same first name again logs nothing.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 1);
  write(d, "UPDATE contacts SET first_name = 'Anna' WHERE id = 1");
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 2);
  // json_each gives one row per key, so this counts the columns held in the entry: the full
  // contact, not just the changed name.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log, json_each(change_log.before) "
                     "WHERE change_log.id = 2"),
            26);
  // json_type gives the text 'null' for a key that is present with a null value, but SQL NULL for
  // a missing key, so this proves that both columns are logged. The 1 is the truth value of the
  // expression, not a number of rows.
  EXPECT_EQ(count(d, "SELECT json_type(after, '$.fee_currency') = 'null' AND "
                     "json_type(after, '$.retention_kept_until') = 'null' FROM change_log WHERE id = 2"),
            1);
}

TEST_F(MigrationTest, FailedStepRollsBackAndKeepsEarlierSteps) {
  {
    Db old = test::create_at_version(path, 4);
    // Adds by hand a column that a later step will add, so that step fails on the duplicate name.
    exec(old, "ALTER TABLE contacts ADD COLUMN retention_kept_until TEXT");
  }
  auto opened = open_and_migrate(path, fixed_key());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "duplicate column name: retention_kept_until");
  {
    auto connection = open_keyed_connection(path, OpenMode::ReadOnly, fixed_key());
    ASSERT_TRUE(connection);
    // From version 4, steps 5 and 6 were committed with their version numbers, and the failing
    // step 7 left nothing behind. Opening by key alone does not migrate, so the stored number is
    // read as it is.
    EXPECT_EQ(*read_schema_version(connection->get()), 6);
  }
}

TEST_F(MigrationTest, Version1ScriptOnATableFileChangesNothing) {
  {
    auto connection = open_keyed_connection(path, OpenMode::Live, fixed_key());
    ASSERT_TRUE(exec_script(connection->get(), "CREATE TABLE contacts (x)"));
  }
  auto opened = open_and_migrate(path, fixed_key());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "table contacts already exists");
  auto connection = open_keyed_connection(path, OpenMode::ReadOnly, fixed_key());
  ASSERT_TRUE(connection);
  EXPECT_EQ(*read_schema_version(connection->get()), 0);
  // The one object is the table made above; what the script created before failing was rolled
  // back.
  EXPECT_EQ(*query_int64(connection->get(), "SELECT count(*) FROM sqlite_master"), 1);
}

TEST_F(MigrationTest, RetentionDueFollowsTheSettingsAndTheKeepDate) {
  Db& d = db();
  write(d, "INSERT INTO contacts (id, first_name, created_at) VALUES "
           "(1, 'old', '2000-01-01T00:00:00.000Z'), (2, 'new', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 days')), "
           "(3, 'kept', '2000-01-01T00:00:00.000Z'), (4, 'seen', '2000-01-01T00:00:00.000Z')");
  write(d, "UPDATE contacts SET retention_kept_until = '2999-01-01T00:00:00.000Z' WHERE id = 3");
  write(d, "INSERT INTO sessions (id, starts_at) VALUES (1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 months'))");
  write(d, "INSERT INTO session_attendees (session_id, contact_id) VALUES (1, 4)");
  // Without a retention_months setting just client 1 is due, and since falls back to created_at as
  // there was no session. Client 2 is a day old, client 3 has a keep date in 2999, and client 4
  // was seen a month ago.
  EXPECT_EQ(text(d, "SELECT group_concat(contact_id || ':' || ifnull(last_session_at, 'NULL') || ':' "
                    "|| since, ' ') FROM retention_due"),
            "1:NULL:2000-01-01T00:00:00.000Z");
  // retention_months = 0 makes every live client due, even a session of a month ago.
  write(d, "INSERT INTO settings (key, value) VALUES ('retention_months', 'none')");
  // The stored value is the text 'none', which ends the waiting time: clients 1, 2 and 4 are due
  // at once. Client 3 is still left out, because its keep date holds whatever the setting says.
  EXPECT_EQ(count(d, "SELECT count(*) FROM retention_due"), 3);
}

}  // namespace
}  // namespace orrimel
