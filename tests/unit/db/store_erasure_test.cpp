// Erasure: rows gone for good, their history emptied, the chain intact,
// and the erasures applied again to an older copy.
#include <gtest/gtest.h>

#include "db/batch.h"
#include "db/chain.h"
#include "db/erasure.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::text;

// Erases client records and checks three places together: the record tables, the erasures list and
// the change_log entries of the removed rows. write() seeds in a typed batch, so the rows have a
// logged history to be emptied, and throws on failure so that no test runs on half a practice.
// ErasureTest works on one database. ReapplyTest copies the file before the erasure, then hands
// the list from list_erasures() to reapply_erasures() on that copy.
void write(Db& db, std::string_view sql) {
  auto done = write_batch(db, ChangeSource::Typed, [&](Db& d) -> DbResult<void> {
    return exec_script(d.connection(), sql);
  });
  if (!done) throw std::runtime_error(done.error().text);
}

// Client 1 attended session 10 alone and session 20 with client 2; each
// session has notes; client 1 has an e-mail address, a general note with a
// draft, and session 30 has no attendees.
void add_practice(Db& db) {
  write(db, R"sql(
    INSERT INTO contacts (id, first_name) VALUES (1, 'Ann'), (2, 'Bob');
    INSERT INTO contact_emails (contact_id, email) VALUES (1, 'ann@example.org');
    INSERT INTO sessions (id, starts_at) VALUES (10, '2024-01-01T10:00:00.000Z'),
      (20, '2024-01-02T10:00:00.000Z'), (30, '2024-01-03T10:00:00.000Z');
    INSERT INTO session_attendees (session_id, contact_id) VALUES (10, 1), (20, 1), (20, 2);
    INSERT INTO notes (id, session_id, contact_id, body) VALUES
      (100, 10, 1, 'solo note'), (200, 20, 1, 'Ann in shared'), (201, 20, 2, 'Bob in shared'),
      (300, NULL, 1, 'general note');
  )sql");
  // Written outside a batch, since drafts are not audited and leave no history to blank.
  exec(db, "INSERT INTO note_drafts (note_id, body) VALUES (300, 'draft')");
}

class ErasureTest : public test::StoreTest {};

TEST_F(ErasureTest, ErasingAClientTakesSoloSessionsAndKeepsSharedOnes) {
  Db& d = db();
  add_practice(d);
  int64_t before_entries = count(d, "SELECT count(*) FROM change_log");

  auto erased = erase_record(d, "contacts", 1, "erasure");
  ASSERT_TRUE(erased) << erased.error().text;

  EXPECT_EQ(count(d, "SELECT count(*) FROM contacts"), 1);
  // Session 10 goes because client 1 was its sole attendee. Session 20 still has Bob, and session
  // 30 shows that having no attendees is not taken for having lost the last one.
  EXPECT_EQ(text(d, "SELECT group_concat(id) FROM (SELECT id FROM sessions ORDER BY id)"), "20,30");
  // Note 200 belongs to the shared session, so it stays with its contact cleared. The ifnull
  // matters: a NULL would turn the joined text into NULL, and group_concat would skip the note.
  EXPECT_EQ(text(d, "SELECT group_concat(id || ':' || ifnull(contact_id, 'NULL'), ' ') FROM "
                    "(SELECT * FROM notes ORDER BY id)"),
            "200:NULL 201:2");
  EXPECT_EQ(text(d, "SELECT group_concat(contact_id) FROM session_attendees"), "2");
  EXPECT_EQ(count(d, "SELECT count(*) FROM note_drafts"), 0);
  EXPECT_EQ(count(d, "SELECT count(*) FROM contact_emails"), 0);

  // Removed: contact 1, its e-mail, session 10 with its attendance and note,
  // the attendance of session 20, and the general note 300.
  const char* removed =
      "contact_emails:1 contacts:1 notes:100 notes:300 session_attendees:1 session_attendees:2 "
      "sessions:10";
  // Sorted by table and row id to match the literal whatever the order of deletion. The attendance
  // ids follow the seed: 1 is client 1 in session 10, 2 is client 1 in session 20.
  EXPECT_EQ(text(d, "SELECT group_concat(table_name || ':' || row_id, ' ') FROM "
                    "(SELECT * FROM erasures ORDER BY table_name, row_id)"),
            removed);
  // One contact, one e-mail, one session, two attendances and two notes make 7. The draft of note
  // 300 is deleted but not counted, and note 200 was changed rather than removed.
  EXPECT_EQ(*erased, 7);
  // Looks for entries of erased rows that still hold content or lack the erased flag. The join
  // goes by table and row id, so it covers the whole history of a row, from its insert onwards.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log c JOIN erasures e ON "
                     "e.table_name = c.table_name AND e.row_id = c.row_id "
                     "WHERE c.erased = 0 OR c.before IS NOT NULL OR c.after IS NOT NULL"),
            0);
  // Searches the whole log, not just the entries of erased rows, so a copy of the text held under
  // another row would be found too.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log WHERE before LIKE '%solo note%' OR "
                     "after LIKE '%solo note%' OR before LIKE '%ann@%' OR after LIKE '%ann@%'"),
            0);
  int64_t blanked = count(d, "SELECT count(*) FROM change_log WHERE erased = 1");
  // Blanking must not break the chain: an emptied entry still verifies and is counted in the
  // report as erased.
  auto report = verify_change_log(d.connection());
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->ok) << report->problem.value_or("");
  EXPECT_EQ(report->erased, blanked);
  // The erasure blanks old entries in place and adds its own, so the log grows rather than
  // shrinks.
  EXPECT_GT(report->entries, before_entries);
  // app_context is back at its resting values; a source or batch id left behind would be attached
  // to later writes.
  EXPECT_EQ(text(d, "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
            "system/null");
  EXPECT_EQ(count(d, "SELECT count(DISTINCT source) FROM change_log WHERE batch_id = "
                     "(SELECT batch_id FROM change_log ORDER BY id DESC LIMIT 1)"),
            1);
  EXPECT_EQ(text(d, "SELECT source FROM change_log ORDER BY id DESC LIMIT 1"), "erasure");
}

TEST_F(ErasureTest, FailureWhileBlankingRollsTheWholeErasureBack) {
  Db& d = db();
  add_practice(d);
  int64_t entries = count(d, "SELECT count(*) FROM change_log");
  // Makes the recording of an erased row fail, which has to undo the deletions and the blanking as
  // well, as they share one transaction.
  exec(d, "CREATE TEMP TRIGGER f BEFORE INSERT ON erasures BEGIN SELECT RAISE(ABORT, 'full'); END");
  auto erased = erase_record(d, "contacts", 1, "erasure");
  ASSERT_FALSE(erased);
  EXPECT_EQ(erased.error().text, "full");
  EXPECT_EQ(count(d, "SELECT count(*) FROM contacts"), 2);
  EXPECT_EQ(count(d, "SELECT count(*) FROM sessions"), 3);
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), entries);
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log WHERE erased = 1"), 0);
  // The context is reset on the failing path too, not just after success.
  EXPECT_EQ(text(d, "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
            "system/null");
}

TEST_F(ErasureTest, OnlyClientRecordTablesCanBeErased) {
  Db& d = db();
  write(d, "INSERT INTO labels (id, name, applies_to) VALUES (1, 'x', 'contact')");
  auto refused = erase_record(d, "labels", 1, "erasure");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DbErrorKind::CantErase);
  EXPECT_EQ(db_error_string(refused.error()),
            "Can't erase from labels: it isn't a table that holds client records.");
  EXPECT_EQ(count(d, "SELECT count(*) FROM labels"), 1);
  // The one entry is the insert of the label; the refusal logged nothing.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 1);

  // A missing row in a permitted table is no error: the call succeeds and reports 0 rows, unlike
  // the refused table above.
  auto missing = erase_record(d, "sessions", 99, "sample");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, 0);
}

TEST_F(ErasureTest, ErasingANoteTakesItsDraftAndKeepsTheSourceAsGiven) {
  Db& d = db();
  add_practice(d);
  d.sample = true;  // erasure writes its source as given
  auto erased = erase_record(d, "notes", 300, "sample");
  d.sample = false;
  ASSERT_TRUE(erased);
  // The note alone is counted; its draft goes with it outside the count.
  EXPECT_EQ(*erased, 1);
  EXPECT_EQ(count(d, "SELECT count(*) FROM note_drafts"), 0);
  EXPECT_EQ(text(d, "SELECT source FROM change_log ORDER BY id DESC LIMIT 1"), "sample");
}

class ReapplyTest : public test::StoreTest {
 protected:
  // An older copy of the practice, taken before client 1 was erased.
  std::filesystem::path copy = dir.file("older.db");
  void SetUp() override {
    add_practice(db());
    // Closed before copying so that no recent pages remain in a write-ahead log beside the file,
    // which copy_file would not take along.
    close_db();
    std::filesystem::copy_file(path, copy);
  }
};

TEST_F(ReapplyTest, ErasuresOfTheNewerDatabaseApplyToTheOlderCopy) {
  auto erased = erase_record(db(), "contacts", 1, "erasure");
  ASSERT_TRUE(erased);
  auto recorded = list_erasures(db());
  ASSERT_TRUE(recorded);
  ASSERT_EQ(recorded->size(), 7u);

  Db older = test::open_test_db(copy);
  auto applied = reapply_erasures(older, *recorded);
  ASSERT_TRUE(applied) << applied.error().text;
  EXPECT_EQ(*applied, 7);
  // The client's note in the shared session stays, detached, as the
  // original erasure kept it; Bob's note stays too.
  EXPECT_EQ(text(older, "SELECT group_concat(id || ':' || ifnull(contact_id, 'NULL'), ' ') FROM "
                        "(SELECT * FROM notes ORDER BY id)"),
            "200:NULL 201:2");
  EXPECT_EQ(text(older, "SELECT group_concat(id) FROM (SELECT id FROM sessions ORDER BY id)"),
            "20,30");
  EXPECT_EQ(count(older, "SELECT count(*) FROM erasures"), 7);
  // The copy has its own log with the client's data in it, so the entries there must be blanked as
  // well as the rows removed.
  EXPECT_EQ(count(older, "SELECT count(*) FROM change_log c JOIN erasures e ON "
                         "e.table_name = c.table_name AND e.row_id = c.row_id "
                         "WHERE c.before IS NOT NULL OR c.after IS NOT NULL OR c.erased = 0"),
            0);
  EXPECT_TRUE(verify_change_log(older.connection())->ok);
  EXPECT_EQ(text(older, "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
            "system/null");

  // Applying the same list again does nothing.
  int64_t entries = count(older, "SELECT count(*) FROM change_log");
  auto again = reapply_erasures(older, *recorded);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
  // A repeat leaves no trace in the log either, so the same list can be applied more than once.
  EXPECT_EQ(count(older, "SELECT count(*) FROM change_log"), entries);
}

TEST_F(ReapplyTest, SkipsForeignTablesAndCoversRowsAlreadyGone) {
  Db older = test::open_test_db(copy);
  // Row 5 of timeline never existed here, but its entries (none) and its
  // record still count; note_drafts is not an audited table.
  auto applied = reapply_erasures(older, {{"note_drafts", 300}, {"timeline", 5}, {"notes", 201}});
  ASSERT_TRUE(applied) << applied.error().text;
  // Of the three items, note_drafts is skipped, while timeline 5 and notes 201 count, giving 2
  // although just one row was really deleted.
  EXPECT_EQ(*applied, 2);
  // Ordered by id, this is the order of recording: notes comes before timeline although the list
  // named them the other way round.
  EXPECT_EQ(text(older, "SELECT group_concat(table_name || ':' || row_id, ' ') FROM "
                        "(SELECT * FROM erasures ORDER BY id)"),
            "notes:201 timeline:5");
  EXPECT_EQ(count(older, "SELECT count(*) FROM note_drafts"), 1);
  EXPECT_EQ(count(older, "SELECT count(*) FROM notes WHERE id = 201"), 0);

  auto nothing = reapply_erasures(older, {});
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, 0);
}

}  // namespace
}  // namespace orrimel
