// Write batches: protocol, sealing, rollback and the sample rule.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/batch.h"
#include "db/chain.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::text;

// Runs write batches that mostly insert labels, then reads back the rows, the change log and the
// app_context row. A batch sets its source, runs the body, seals the log entries the body caused,
// resets the context to system without a batch id and commits. All of this is one transaction, so
// a failure at any step must leave rows, log, context and chain as they were before. The tests
// check the error handed back as well as the state left behind.
class BatchTest : public test::StoreTest {};

// applies_to is fixed, so inserting the same name twice breaks the UNIQUE constraint; the rollback
// tests use this to fail on a second statement.
DbResult<int64_t> insert_label(Db& db, std::string_view name) {
  auto done = execute(db.connection(), "INSERT INTO labels (name, applies_to) VALUES (?1, 'contact')",
                      {name});
  if (!done) return db_fail(done.error());
  return *done;
}

TEST_F(BatchTest, BatchSealsItsEntriesAndResetsTheContext) {
  Db& d = db();
  auto result = write_batch(d, ChangeSource::Typed, [](Db& db) { return insert_label(db, "a"); });
  ASSERT_TRUE(result) << result.error().text;
  // A NULL hash marks an entry that was written but not sealed.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log WHERE hash IS NULL"), 0);
  EXPECT_EQ(text(d, "SELECT source FROM change_log"), "typed");
  EXPECT_EQ(text(d, "SELECT length(batch_id) FROM change_log"), "32");
  EXPECT_EQ(text(d, "SELECT prev_hash FROM change_log"), std::string(CHAIN_GENESIS));
  // Joining NULL to text gives NULL in SQL, so without ifnull an unset batch id would hide the
  // source too.
  EXPECT_EQ(text(d, "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
            "system/null");
  auto report = verify_change_log(d.connection());
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->ok);
  EXPECT_EQ(report->entries, 1);
}

TEST_F(BatchTest, FailureAfterTheFirstInsertRollsBackRowsLogAndChain) {
  Db& d = db();
  ASSERT_TRUE(write_batch(d, ChangeSource::Typed, [](Db& db) { return insert_label(db, "kept"); }));
  // Kept for two checks: the failed batch must leave this as the end of the chain, and the next
  // batch must link to it.
  auto last_hash = text(d, "SELECT hash FROM change_log ORDER BY id DESC LIMIT 1");

  // The first insert succeeds, so there is a real row and a log entry for the rollback to undo.
  auto failed = write_batch(d, ChangeSource::Typed, [](Db& db) -> DbResult<int64_t> {
    auto first = insert_label(db, "new");
    if (!first) return first;
    return insert_label(db, "kept");  // UNIQUE (name, applies_to) fails
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "UNIQUE constraint failed: labels.name, labels.applies_to");
  EXPECT_EQ(count(d, "SELECT count(*) FROM labels"), 1);
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 1);
  EXPECT_EQ(text(d, "SELECT hash FROM change_log ORDER BY id DESC LIMIT 1"), last_hash);
  EXPECT_EQ(text(d, "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
            "system/null");

  // The next batch continues the chain from the kept entry.
  ASSERT_TRUE(write_batch(d, ChangeSource::Typed, [](Db& db) { return insert_label(db, "b"); }));
  EXPECT_EQ(text(d, "SELECT prev_hash FROM change_log ORDER BY id DESC LIMIT 1"), last_hash);
  EXPECT_TRUE(verify_change_log(d.connection())->ok);
}

// The body may also return a Result whose error is plain text, and write_batch hands that error
// back unchanged. No SQL statement fails here: the body's own refusal is enough to undo the insert
// of x.
TEST_F(BatchTest, ErrorTextFormOfTheBody) {
  Db& d = db();
  auto failed = write_batch(d, ChangeSource::Typed, [](Db& db) -> Result<int> {
    auto first = insert_label(db, "x");
    if (!first) return fail(first.error().text);
    return fail("stopped");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "stopped");
  EXPECT_EQ(count(d, "SELECT count(*) FROM labels"), 0);
}

TEST_F(BatchTest, SampleFlagTurnsTypedIntoSampleOnly) {
  Db& d = db();
  // The flag is read for each batch. With it set, a is logged as sample while b keeps system; once
  // it is cleared, c is logged as typed.
  d.sample = true;
  ASSERT_TRUE(write_batch(d, ChangeSource::Typed, [](Db& db) { return insert_label(db, "a"); }));
  ASSERT_TRUE(write_batch(d, ChangeSource::System, [](Db& db) { return insert_label(db, "b"); }));
  d.sample = false;
  ASSERT_TRUE(write_batch(d, ChangeSource::Typed, [](Db& db) { return insert_label(db, "c"); }));
  // The sort sits in a subquery because group_concat by itself promises no order.
  EXPECT_EQ(text(d, "SELECT group_concat(source, ',') FROM (SELECT source FROM change_log ORDER BY id)"),
            "sample,system,typed");
}

TEST_F(BatchTest, BatchThatChangesNothingAuditedStillCommits) {
  Db& d = db();
  ASSERT_TRUE(write_batch(d, ChangeSource::Typed, [](Db& db) { return insert_label(db, "a"); }));
  // Setting name to itself touches one row, hence the result 1, but changes no field, so no log
  // entry appears and the batch must commit with nothing to seal.
  auto same = write_batch(d, ChangeSource::Typed, [](Db& db) -> DbResult<int64_t> {
    return execute(db.connection(), "UPDATE labels SET name = name");
  });
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, 1);
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 1);
}

// A failure at every step of the protocol leaves nothing of the batch.
TEST_F(BatchTest, FailureAtEachStepRollsEverythingBack) {
  struct Case {
    const char* step;
    const char* setup;  // temporary triggers that make the step fail
    bool defer_foreign_keys;
    const char* error;
  };
  // Each WHEN clause confines its trigger to one step: 'typed' matches only the opening update of
  // the context, 'system' only the reset, and a non-NULL hash only the sealing. The commit case
  // needs no trigger, so its setup does nothing.
  const Case cases[] = {
      {"set source",
       "CREATE TEMP TRIGGER f BEFORE UPDATE ON app_context WHEN NEW.source = 'typed' "
       "BEGIN SELECT RAISE(ABORT, 'no source'); END",
       false, "no source"},
      {"statement",
       "CREATE TEMP TRIGGER f BEFORE INSERT ON labels WHEN NEW.name = 'second' "
       "BEGIN SELECT RAISE(ABORT, 'no insert'); END",
       false, "no insert"},
      {"seal",
       "CREATE TEMP TRIGGER f BEFORE UPDATE ON change_log WHEN NEW.hash IS NOT NULL "
       "BEGIN SELECT RAISE(ABORT, 'no seal'); END",
       false, "no seal"},
      {"reset",
       "CREATE TEMP TRIGGER f BEFORE UPDATE ON app_context WHEN NEW.source = 'system' "
       "BEGIN SELECT RAISE(ABORT, 'no reset'); END",
       false, "no reset"},
      {"commit", "SELECT 1", true, "FOREIGN KEY constraint failed"},
  };
  Db& d = db();
  // Written before any trigger exists, so each case has a row and a chain entry that must survive.
  ASSERT_TRUE(write_batch(d, ChangeSource::Typed, [](Db& db) { return insert_label(db, "kept"); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    exec(d, c.setup);
    auto failed = write_batch(d, ChangeSource::Typed, [&](Db& db) -> DbResult<int64_t> {
      auto first = insert_label(db, "first");
      if (!first) return first;
      if (c.defer_foreign_keys) {
        // A dangling reference that only the commit checks.
        exec(db, "PRAGMA defer_foreign_keys = ON; "
                 "INSERT INTO contact_labels (contact_id, label_id) VALUES (99, 99)");
      }
      return insert_label(db, "second");
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, c.error);
    // The trigger was created outside the batch and so survives its rollback. It must go before
    // the next case, which reuses the name f; the commit case never made one, hence IF EXISTS.
    exec(d, "DROP TRIGGER IF EXISTS temp.f");
    // 1 means no transaction is open. SQLite keeps the transaction open when a commit fails on a
    // foreign key, so that case passes only if the batch rolls back explicitly.
    EXPECT_EQ(sqlite3_get_autocommit(d.connection()), 1);
    EXPECT_EQ(text(d, "SELECT group_concat(name) FROM labels"), "kept");
    EXPECT_EQ(count(d, "SELECT count(*) FROM contact_labels"), 0);
    EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 1);
    EXPECT_EQ(text(d, "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
              "system/null");
  }
  EXPECT_TRUE(verify_change_log(d.connection())->ok);
}

// 32 hexadecimal digits carry 16 bytes. Two ids are drawn so that a constant value would be
// noticed.
TEST(BatchId, Is32LowerHexAndFresh) {
  auto a = new_batch_id();
  auto b = new_batch_id();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace orrimel
