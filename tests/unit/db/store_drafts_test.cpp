// Note-draft commits, alone, all together and on lock.
#include <gtest/gtest.h>

#include "app/state.h"
#include "db/batch.h"
#include "db/drafts.h"
#include "db/statement.h"
#include "support/core_fixture.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::text;

// Commits rows of note_drafts into notes on a database file and compares the note body, the
// remaining drafts and the growth of change_log. SetUp seeds one contact and three notes, and the
// tests add drafts and call the commit functions directly. The last two reach the same commits
// through lock_app or lock(), where the app's own connection is closed, and then read the stored
// result through db().
class DraftsTest : public test::StoreTest {
 protected:
  void SetUp() override {
    auto done = write_batch(db(), ChangeSource::Typed, [](Db& d) -> DbResult<void> {
      return exec_script(d.connection(),
                         "INSERT INTO contacts (id, first_name) VALUES (1, 'Ann');"
                         "INSERT INTO notes (id, contact_id, body, updated_at) VALUES "
                         "(1, 1, 'one', '2024-01-01T00:00:00.000Z'), "
                         "(2, 1, 'two', '2024-01-01T00:00:00.000Z'), "
                         "(3, 1, 'three', '2024-01-01T00:00:00.000Z');");
    });
    ASSERT_TRUE(done);
    // Counted after the seed batch, so the inserts of the contact and its notes do not show up in
    // new_entries().
    entries = count(db(), "SELECT count(*) FROM change_log");
  }
  int64_t new_entries() { return count(db(), "SELECT count(*) FROM change_log") - entries; }
  int64_t entries = 0;
};

TEST_F(DraftsTest, DifferentDraftIsFoldedIntoTheBody) {
  exec(db(), "INSERT INTO note_drafts (note_id, body) VALUES (1, 'one, edited')");
  auto changed = commit_note_draft(db(), 1);
  ASSERT_TRUE(changed);
  // Success and outcome are separate: the result itself says that the call worked, the bool inside
  // says whether the note's body changed.
  EXPECT_TRUE(*changed);
  EXPECT_EQ(text(db(), "SELECT body FROM notes WHERE id = 1"), "one, edited");
  EXPECT_NE(text(db(), "SELECT updated_at FROM notes WHERE id = 1"), "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(count(db(), "SELECT count(*) FROM note_drafts"), 0);
  // Removing the draft row adds nothing to the log; the single entry is the update of the note.
  EXPECT_EQ(new_entries(), 1);
  EXPECT_EQ(text(db(), "SELECT table_name || ':' || action || ':' || source || ':' || fields "
                       "FROM change_log ORDER BY id DESC LIMIT 1"),
            R"(notes:update:typed:["body","updated_at"])");
}

TEST_F(DraftsTest, EqualDraftIsDroppedWithoutAnEntry) {
  exec(db(), "INSERT INTO note_drafts (note_id, body) VALUES (2, 'two')");
  auto changed = commit_note_draft(db(), 2);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  // The old stamp shows that the note was not rewritten with its own text, which would have made
  // it look edited.
  EXPECT_EQ(text(db(), "SELECT updated_at FROM notes WHERE id = 2"), "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(count(db(), "SELECT count(*) FROM note_drafts"), 0);
  EXPECT_EQ(new_entries(), 0);
}

TEST_F(DraftsTest, NoDraftStartsNoTransaction) {
  // Another connection holds the write lock: a batch could not write, and a
  // note without a draft never tries.
  auto other = open_keyed_connection(path, OpenMode::Live, test::fixed_key());
  ASSERT_TRUE(other);
  // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for its first write and leave
  // the file free.
  ASSERT_TRUE(exec_script(other->get(), "BEGIN IMMEDIATE"));
  auto changed = commit_note_draft(db(), 3);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_EQ(new_entries(), 0);
}

TEST_F(DraftsTest, SampleFlagWritesSample) {
  exec(db(), "INSERT INTO note_drafts (note_id, body) VALUES (3, 'sample text')");
  // The flag is read from the Db during the commit, so it has to be set before the call; the other
  // commits here log as typed.
  db().sample = true;
  ASSERT_TRUE(commit_note_draft(db(), 3));
  db().sample = false;
  EXPECT_EQ(text(db(), "SELECT source FROM change_log ORDER BY id DESC LIMIT 1"), "sample");
}

TEST_F(DraftsTest, AllDraftsInNoteOrderCountingChangedBodies) {
  // Inserted as 3, 1, 2 so that insertion order cannot pass for note order in the check below.
  exec(db(), "INSERT INTO note_drafts (note_id, body) VALUES (3, 'three, edited'), "
             "(1, 'one, edited'), (2, 'two')");
  auto changed = commit_all_drafts(db());
  ASSERT_TRUE(changed);
  // Drafts 1 and 3 differ from their notes and count; draft 2 equals its body, so it is removed
  // without counting.
  EXPECT_EQ(*changed, 2);
  EXPECT_EQ(text(db(), "SELECT group_concat(row_id) FROM (SELECT row_id FROM change_log "
                       "WHERE action = 'update' ORDER BY id)"),
            "1,3");
  EXPECT_EQ(count(db(), "SELECT count(*) FROM note_drafts"), 0);
  EXPECT_EQ(*commit_all_drafts(db()), 0);
}

TEST_F(DraftsTest, FailedCommitKeepsTheDraftAndStopsAtTheFirstFailure) {
  exec(db(), "INSERT INTO note_drafts (note_id, body) VALUES (1, 'one, edited'), "
             "(2, 'refused'), (3, 'three, edited')");
  // The trigger refuses one body text, so note 1 can be written before note 2 fails. Being TEMP,
  // it belongs to this connection and is not stored in the file.
  exec(db(), "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON notes WHEN NEW.body = 'refused' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto changed = commit_all_drafts(db());
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().text, "refused");
  // Draft 1 was committed on its own and stays committed, draft 2 failed and is kept, and draft 3
  // was not reached although the trigger would have let it through.
  EXPECT_EQ(text(db(), "SELECT group_concat(note_id) FROM (SELECT note_id FROM note_drafts "
                       "ORDER BY note_id)"),
            "2,3");
  EXPECT_EQ(text(db(), "SELECT body FROM notes WHERE id = 1"), "one, edited");
}

TEST_F(DraftsTest, LockCommitsDraftsBeforeClosing) {
  exec(db(), "INSERT INTO note_drafts (note_id, body) VALUES (1, 'typed before lock')");
  close_db();
  test::TempDir home;
  test::CoreDoubles doubles;
  AppState app{home.path(), doubles.services(), std::nullopt};
  test::place_db(app, test::open_test_db(path));
  lock_app(app, std::nullopt);
  {
    std::lock_guard lock(app.db.mutex);
    EXPECT_EQ(app.db.db, nullptr);
  }
  // The app's connection is gone by now, so this text comes from what the lock stored in the file.
  EXPECT_EQ(text(db(), "SELECT body FROM notes WHERE id = 1"), "typed before lock");
  EXPECT_EQ(count(db(), "SELECT count(*) FROM note_drafts"), 0);
}

class LockDraftsTest : public test::UnlockedAppTest {};

TEST_F(LockDraftsTest, DraftThatCannotBeWrittenStaysAndTheLockCompletes) {
  // The trigger is made through app_db() because a TEMP trigger acts on the connection that
  // created it, and the lock commits through that one.
  exec(app_db(), "INSERT INTO contacts (id) VALUES (1); "
                 "INSERT INTO notes (id, contact_id, body) VALUES (1, 1, 'a'), (2, 1, 'b'); "
                 "INSERT INTO note_drafts (note_id, body) VALUES (1, 'refused'), (2, 'b2'); "
                 "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON notes WHEN NEW.body = 'refused' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  lock();
  {
    std::lock_guard lock(app.db.mutex);
    EXPECT_EQ(app.db.db, nullptr);
  }
  ASSERT_EQ(doubles.events.events().size(), 1u);
  // Draft 1 is refused, and draft 2 stays as well because the commits stop at the first failure;
  // neither text is lost by locking.
  EXPECT_EQ(text(db(), "SELECT group_concat(note_id || ':' || body, ' ') FROM note_drafts"),
            "1:refused 2:b2");
}

}  // namespace
}  // namespace orrimel
