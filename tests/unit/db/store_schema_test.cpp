// Schema creation and migrations on real SQLCipher files.
#include <gtest/gtest.h>

#include <set>

#include "db/batch.h"
#include "db/schema.h"
#include "db/settings.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::text;

// Checks the schema of a new database and the guard on its change log. names_of reads
// sqlite_master for one object type, leaves out SQLite's own sqlite_ names and returns a set, so
// creation order doesn't matter and both a lacking and an extra object fail the comparison. The
// expected sets are partly built from AUDITED_TABLES, so an audited table added there also needs
// its three triggers, and the fixed totals here must change with it.
std::set<std::string> names_of(Db& db, const char* type) {
  std::set<std::string> names;
  auto st = Statement::prepare(db.connection(),
                               "SELECT name FROM sqlite_master WHERE type = ?1 "
                               "AND name NOT LIKE 'sqlite_%'");
  st->bind_all({type});
  while (*st->step()) names.insert(st->column_text(0));
  return names;
}

class SchemaTest : public test::StoreTest {};

TEST_F(SchemaTest, NewDatabaseHasEveryObjectOfVersion8) {
  Db& d = db();
  EXPECT_EQ(count(d, "PRAGMA user_version"), 8);

  // The 20 audited tables plus the five named below make 25.
  std::set<std::string> tables(AUDITED_TABLES.begin(), AUDITED_TABLES.end());
  for (const char* t : {"note_drafts", "session_calendar_links", "change_log", "erasures",
                        "app_context"}) {
    tables.insert(t);
  }
  EXPECT_EQ(tables.size(), 25u);
  EXPECT_EQ(names_of(d, "table"), tables);
  EXPECT_EQ(names_of(d, "view"), std::set<std::string>{"retention_due"});

  std::set<std::string> indexes = {"one_primary_email",      "sessions_starts_at",
                                   "session_attendees_contact", "notes_session",
                                   "notes_contact",          "timeline_contact",
                                   "change_log_row",         "change_log_unsealed",
                                   "exports_contact",        "executors_list",
                                   "executor_list_log_at"};
  EXPECT_EQ(names_of(d, "index"), indexes);

  std::set<std::string> triggers = {"change_log_no_update", "change_log_no_delete"};
  // Three triggers for each audited table: 20 * 3 = 60, and the two change_log guards make 62.
  for (auto t : AUDITED_TABLES) {
    for (const char* action : {"insert", "update", "delete"}) {
      triggers.insert("audit_" + std::string(t) + "_" + action);
    }
  }
  EXPECT_EQ(triggers.size(), 62u);
  EXPECT_EQ(names_of(d, "trigger"), triggers);

  // The three default settings are present and yet the log is empty, so creating the database
  // leaves no entries.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log"), 0);
  EXPECT_EQ(text(d, "SELECT value FROM settings WHERE key = 'default_currency'"), std::nullopt);
  EXPECT_EQ(text(d, "SELECT group_concat(key || '=' || value, ',') FROM "
                    "(SELECT * FROM settings ORDER BY key)"),
            "auto_lock_minutes=10,bin_days=30,retention_years=7");
  // In SQL, joining text with NULL gives NULL, so ifnull keeps the source readable while batch_id
  // is unset.
  EXPECT_EQ(text(d, "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
            "system/null");
  EXPECT_EQ(text(d, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(count(d, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(count(d, "PRAGMA secure_delete"), 1);
  EXPECT_EQ(count(d, "PRAGMA synchronous"), 2);  // FULL
}

TEST_F(SchemaTest, ChangeLogIsAppendOnlyOutsideSealAndErasure) {
  Db& d = db();
  // Puts a row in the log first. A row trigger doesn't fire when a statement touches no rows, so
  // on an empty log the update and delete below would succeed.
  ASSERT_TRUE(put_setting(d, ChangeSource::Typed, "session_minutes", "50"));
  auto update = exec_script(d.connection(), "UPDATE change_log SET source = 'x'");
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error().text, "change_log is append-only");
  auto del = exec_script(d.connection(), "DELETE FROM change_log");
  ASSERT_FALSE(del);
  EXPECT_EQ(del.error().text, "change_log is append-only");
}

}  // namespace
}  // namespace orrimel
