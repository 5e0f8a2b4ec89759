// The database overview and the command overview.
#include <gtest/gtest.h>

#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "db/batch.h"
#include "db/overview.h"
#include "db/schema.h"
#include "db/statement.h"
#include "support/core_fixture.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::exec;

// Sends the overview command through an unlocked app and compares the JSON answer with what the
// database holds. The tests share one short call() that hides the inherited one, and they check a
// new database, one whose change log was altered behind the program's back, and a locked app.
// Expected positions follow AUDITED_TABLES, so reordering that array also moves the fixed indexes
// used here.
class OverviewTest : public test::UnlockedAppTest {
 protected:
  Reply call() { return UnlockedAppTest::call("overview"); }
};

TEST_F(OverviewTest, FreshDatabase) {
  auto reply = call();
  ASSERT_TRUE(reply) << reply.error();
  const Json& o = *reply;
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "cipher_version", "tables",
                                            "change_log"}));
  EXPECT_EQ(o["schema_version"], 8);
  EXPECT_TRUE(o["cipher_version"].get<std::string>().starts_with("4.")) << o["cipher_version"];
  // 22 is the 20 audited tables at indexes 0 to 19, then change_log at 20 and erasures at 21.
  ASSERT_EQ(o["tables"].size(), 22u);
  for (size_t i = 0; i < AUDITED_TABLES.size(); ++i) {
    EXPECT_EQ(o["tables"][i]["table"], std::string(AUDITED_TABLES[i]));
  }
  EXPECT_EQ(o["tables"][13], (Json{{"table", "settings"}, {"rows", 3}}));
  EXPECT_EQ(o["tables"][20]["table"], "change_log");
  EXPECT_EQ(o["tables"][21], (Json{{"table", "erasures"}, {"rows", 0}}));
  // Comparing dumped text checks the order of the members as well as their values.
  EXPECT_EQ(o["change_log"].dump(),
            R"({"entries":0,"erased":0,"ok":true,"first_bad_id":null,"problem":null})");
}

TEST_F(OverviewTest, TamperedEntryIsReportedNotFailed) {
  Db& d = app_db();
  // Each insert is its own batch with one log entry, so label "6" gets entry 7.
  for (int i = 0; i < 8; ++i) {
    auto done = write_batch(d, ChangeSource::Typed, [&](Db& db) -> DbResult<int64_t> {
      return execute(db.connection(), "INSERT INTO labels (name, applies_to) VALUES (?1, 'contact')",
                     {std::to_string(i)});
    });
    ASSERT_TRUE(done);
  }
  // Under the source 'seal' the append-only trigger lets the update through. The stored hash stays
  // as it was, so entry 7 no longer matches its content.
  exec(d, "UPDATE app_context SET source = 'seal'; "
          "UPDATE change_log SET after = replace(after, '\"6\"', '\"x\"') WHERE id = 7; "
          "UPDATE app_context SET source = 'system';");
  auto reply = call();
  ASSERT_TRUE(reply) << reply.error();
  // The count stops at the bad entry: 7 of the 8 entries.
  EXPECT_EQ((*reply)["change_log"].dump(),
            R"({"entries":7,"erased":0,"ok":false,"first_bad_id":7,)"
            R"("problem":"content does not match its hash"})");
  EXPECT_EQ((*reply)["tables"][5], (Json{{"table", "labels"}, {"rows", 8}}));
}

TEST_F(OverviewTest, LockedAnswersTheLockedText) {
  lock();
  EXPECT_EQ(call(), Reply(fail(translate("locked"))));
}

}  // namespace
}  // namespace orrimel
