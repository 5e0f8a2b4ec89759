// The change-log hash chain: digests, changed fields, sealing and the walk
// over tampered logs.
#include <gtest/gtest.h>

#include "db/batch.h"
#include "db/chain.h"
#include "db/settings.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::text;

// Tests the change-log hash chain from its parts upward: the digest over a list of strings, the
// comparison that names changed JSON fields, then sealing and verifying a real log. In that log
// content_hash covers the before and after texts, prev_hash repeats the hash of the entry before,
// and hash covers the entry's details. The chain tests write entries through write_batch, alter
// them behind its back and walk the log, which stops at the first entry that fails. Most walks run
// twice, on one connection and split over several, and both reports must agree.
TEST(HashParts, LengthPrefixedSha256Vectors) {
  struct Case {
    std::vector<std::string_view> parts;
    const char* hex;
  };
  // The last two rows both join to abc and still differ, because each part is hashed with its
  // length; the rows with an empty part show that position counts as well. An empty list gives the
  // plain SHA-256 of no input.
  const Case cases[] = {
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{"abc"}, "c3494ca1a2cf8eeb8a11ded316fb55b83c3bbbedb6313cd50415251e5d09e12f"},
      {{"", "a"}, "ee9273da54f2dc9e4a125eff796dbbe7ec16507bd075018a68cea4d1dc34ef84"},
      {{"a", ""}, "6aa98e17c109dd8e2ae23a478ceb48e193c730289ba48d741388a3cc8b38ef4f"},
      {{NULL_PART, "{\"a\":1}"}, "bde7ba2d6bf93d0215e3b1a13577f7915c69c4fc97861fa5b927ed7f3d720a48"},
      {{"ab", "c"}, "601d5476e2ccfe2c87a2bba7a322659734a05749d5b5aa781f513e4912db0d5f"},
      {{"a", "bc"}, "3fafa1cf2f19a7c1129beb20cf0983f73a489a221fc0dd2f16d1be292d089205"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hash_parts(std::span<const std::string_view>(c.parts)), c.hex);
  }
  // The explicit length is needed: the first byte is zero, so a view built from the bare literal
  // would be empty.
  EXPECT_EQ(hex_lower(std::string_view("\x00\x7f\xff", 3)), "007fff");
}

TEST(ChangedFields, TellsValuesAndKindsApart) {
  using Fields = std::vector<std::string>;
  struct Case {
    // nullopt stands for a SQL NULL, as an insert has no before and a delete no after.
    std::optional<std::string> before, after;
    Fields expected;
  };
  // Values must agree in kind as well as amount, so 1 and 1.0 differ, even inside an array. A side
  // that is NULL, malformed or not an object counts as having no fields, so each field of the
  // other side is listed. The names come out sorted, whatever their order in the text: b, a, ab
  // gives a, ab, b.
  const Case cases[] = {
      {R"({"a":1})", R"({"a":1.0})", {"a"}},
      {R"({"a":1})", R"({"a":1})", {}},
      {R"({"a":1})", R"({"a":"1"})", {"a"}},
      {R"({"a":-1})", R"({"a":1})", {"a"}},
      {R"({"a":null})", R"({"a":0})", {"a"}},
      {R"({"a":true})", R"({"a":1})", {"a"}},
      {R"({"a":[1,2]})", R"({"a":[1,2.0]})", {"a"}},
      {R"({"a":{"x":1}})", R"({"a":{"x":1}})", {}},
      {R"({"a":"\u00e9"})", "{\"a\":\"\xc3\xa9\"}", {}},  // decoded text compares
      {std::nullopt, R"({"b":1,"a":2,"ab":3})", {"a", "ab", "b"}},
      {R"({"b":1,"a":2})", std::nullopt, {"a", "b"}},
      {"not json", R"({"z":1})", {"z"}},
      {"[1,2]", R"({"z":1})", {"z"}},
      {R"({"B":1,"a":1})", R"({"B":2,"a":2})", {"B", "a"}},  // byte order: capitals first
      {std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(changed_fields(c.before, c.after), c.expected)
        << c.before.value_or("NULL") << " -> " << c.after.value_or("NULL");
  }
}

class ChainTest : public test::StoreTest {
 protected:
  // Three entries: insert, update and delete of one label.
  void write_three() {
    // Every statement is its own batch, so a fresh log gets entries 1, 2 and 3, each sealed
    // separately. The final delete frees the label's id and name, which lets a test call this
    // twice and get entries 4 to 6.
    for (const char* sql : {"INSERT INTO labels (id, name, applies_to) VALUES (1, 'a', 'contact')",
                            "UPDATE labels SET name = 'b' WHERE id = 1",
                            "DELETE FROM labels WHERE id = 1"}) {
      auto done = write_batch(db(), ChangeSource::Typed, [&](Db& d) -> DbResult<int64_t> {
        return execute(d.connection(), sql);
      });
      ASSERT_TRUE(done) << done.error().text;
    }
  }
  // Changes the log as an outside tool would.
  void tamper(std::string_view sql) {
    // The source stays at 'seal' only while the change runs and then returns to 'system', the
    // value batches leave behind. Nothing is resealed afterwards, so the stored hashes still
    // describe the old content. Cases that delete an entry also drop the change_log_no_delete
    // trigger in their own sql.
    exec(db(), "UPDATE app_context SET source = 'seal'");
    exec(db(), sql);
    exec(db(), "UPDATE app_context SET source = 'system'");
  }
  // Walks on the connection alone and shared out over read-only
  // connections, one id to a part (so that every entry starts a part), and
  // expects the same report from both.
  ChainReport walk(const DatabaseKey& key = test::fixed_key()) {
    auto alone = verify_change_log(db().connection());
    // The key serves to open the extra read-only connections; the walk above needs none, as its
    // connection is already open.
    auto shared = verify_change_log(db().connection(), key, ONE_ID_A_PART);
    EXPECT_TRUE(alone);
    EXPECT_TRUE(shared);
    // The failures are already recorded; returning here avoids dereferencing an empty result.
    if (!alone || !shared) return ChainReport{};
    EXPECT_EQ(shared->entries, alone->entries);
    EXPECT_EQ(shared->erased, alone->erased);
    EXPECT_EQ(shared->ok, alone->ok);
    EXPECT_EQ(shared->first_bad_id, alone->first_bad_id);
    EXPECT_EQ(shared->problem, alone->problem);
    return *alone;
  }
  // The low minimum lets even a log of three entries be split.
  static constexpr ChainWalkSplit ONE_ID_A_PART{.parts = 4, .min_entries_per_part = 1};
};

TEST_F(ChainTest, SealLinksEveryEntryToTheOneBefore) {
  write_three();
  Db& d = db();
  EXPECT_EQ(text(d, "SELECT prev_hash FROM change_log WHERE id = 1"), std::string(CHAIN_GENESIS));
  // Joins each entry to the one with the id just below. Three entries make two such pairs, and the
  // first entry is covered by the genesis check above.
  EXPECT_EQ(count(d, "SELECT count(*) FROM change_log c JOIN change_log p ON p.id = c.id - 1 "
                     "WHERE c.prev_hash = p.hash"),
            2);
  // Insert and delete list the whole row because one side is NULL, while the update lists only the
  // name it changed.
  EXPECT_EQ(text(d, "SELECT group_concat(action || ':' || fields, ' ') FROM "
                    "(SELECT * FROM change_log ORDER BY id)"),
            R"(insert:["applies_to","colour","created_at","id","name","updated_at"] )"
            R"(update:["name"] )"
            R"(delete:["applies_to","colour","created_at","id","name","updated_at"])");
  // The insert's content hash covers the NULL part and the after text.
  auto after = text(d, "SELECT after FROM change_log WHERE id = 1");
  EXPECT_EQ(text(d, "SELECT content_hash FROM change_log WHERE id = 1"),
            hash_parts({NULL_PART, *after}));
  auto report = walk();
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.entries, 3);
}

TEST_F(ChainTest, EmptyLogVerifies) {
  // There is no entry to hand to any part, and the split walk must still report the same success
  // as the single one.
  auto report = walk();
  EXPECT_EQ(report.entries, 0);
  EXPECT_EQ(report.erased, 0);
  EXPECT_TRUE(report.ok);
  EXPECT_FALSE(report.first_bad_id);
  EXPECT_FALSE(report.problem);
}

TEST_F(ChainTest, TamperingIsFoundAtTheFirstBadEntry) {
  const char* details = "entry details do not match its hash";
  const char* content = "content does not match its hash";
  const char* missing = "an earlier entry is missing or was changed";
  // first_bad_id is where the walk stops, which need not be the entry that was touched: with entry
  // 2 deleted, entry 3 is reported, since its prev_hash no longer matches the entry before it.
  struct Case {
    const char* sql;
    int64_t first_bad_id;
    const char* problem;
  };
  // Content is judged before details. A changed content_hash upsets the entry's own hash as well,
  // as the erased case shows, yet it is reported as content. Renumbering entry 3 to 7 keeps it
  // last and its link intact, so only the details fail, because the id is part of them; the same
  // holds for entry 1 moved to -5, which still comes first.
  const Case cases[] = {
      {"UPDATE change_log SET at = '2020-01-01T00:00:00.000Z' WHERE id = 2", 2, details},
      {"UPDATE change_log SET table_name = 'sessions' WHERE id = 2", 2, details},
      {"UPDATE change_log SET row_id = 9 WHERE id = 2", 2, details},
      {"UPDATE change_log SET action = 'insert' WHERE id = 2", 2, details},
      {"UPDATE change_log SET source = 'sample' WHERE id = 2", 2, details},
      {"UPDATE change_log SET batch_id = NULL WHERE id = 2", 2, details},
      {"UPDATE change_log SET fields = '[]' WHERE id = 2", 2, details},
      {"UPDATE change_log SET hash = content_hash WHERE id = 2", 2, details},
      {"UPDATE change_log SET id = 7 WHERE id = 3", 7, details},
      {"UPDATE change_log SET before = replace(before, 'a', 'c') WHERE id = 2", 2, content},
      {"UPDATE change_log SET after = NULL WHERE id = 2", 2, content},
      {"UPDATE change_log SET content_hash = NULL WHERE id = 2", 2, content},
      {"UPDATE change_log SET erased = 1 WHERE id = 2", 2, content},
      {"UPDATE change_log SET prev_hash = NULL WHERE id = 2", 2, missing},
      {"DROP TRIGGER change_log_no_delete; DELETE FROM change_log WHERE id = 2", 3, missing},
      {"DROP TRIGGER change_log_no_delete; DELETE FROM change_log WHERE id = 1", 2, missing},
      {"INSERT INTO change_log (table_name, row_id, action, source) "
       "VALUES ('labels', 5, 'insert', 'typed')",
       4, "entry was never sealed"},
      // Shared out, the later part's finding gives way to the earlier one's.
      {"UPDATE change_log SET at = '2020-01-01T00:00:00.000Z' WHERE id IN (1, 3)", 1, details},
      {"UPDATE change_log SET after = NULL WHERE id = 3; "
       "UPDATE change_log SET prev_hash = NULL WHERE id = 2",
       2, missing},
      {"UPDATE change_log SET hash = NULL WHERE id = 2", 2, "entry was never sealed"},
      {"UPDATE change_log SET hash = NULL WHERE id = 1", 1, "entry was never sealed"},
      {"UPDATE change_log SET id = -5 WHERE id = 1", -5, details},
      // A stored hash is only ever 64 lower-case hexadecimal characters:
      // the same digest in capitals, cut short, run long or with a letter
      // past f matches nothing.
      {"UPDATE change_log SET hash = upper(hash) WHERE id = 2", 2, details},
      {"UPDATE change_log SET hash = upper(hash) WHERE id = 3", 3, details},
      {"UPDATE change_log SET hash = substr(hash, 1, 63) WHERE id = 2", 2, details},
      {"UPDATE change_log SET hash = hash || '0' WHERE id = 2", 2, details},
      {"UPDATE change_log SET hash = hash || ' ' WHERE id = 1", 1, details},
      {"UPDATE change_log SET hash = 'g' || substr(hash, 2) WHERE id = 2", 2, details},
      {"UPDATE change_log SET hash = substr(hash, 1, 63) || 'G' WHERE id = 3", 3, details},
      {"UPDATE change_log SET prev_hash = upper(prev_hash) WHERE id = 2", 2, missing},
      {"UPDATE change_log SET prev_hash = upper(prev_hash) WHERE id = 1", 1, missing},
      {"UPDATE change_log SET prev_hash = prev_hash || '0' WHERE id = 3", 3, missing},
      {"UPDATE change_log SET content_hash = upper(content_hash) WHERE id = 2", 2, content},
      {"UPDATE change_log SET content_hash = ' ' || content_hash WHERE id = 1", 1, content},
      {"UPDATE change_log SET content_hash = substr(content_hash, 2) WHERE id = 3", 3, content},
      // An erased entry's content hash is not compared, but it is still hashed.
      {"UPDATE change_log SET before = NULL, after = NULL, erased = 1, "
       "content_hash = upper(content_hash) WHERE id = 2",
       2, details},
      // The hash of one entry and the prev_hash of the next, both in
      // capitals: the first of the two is found.
      {"UPDATE change_log SET hash = upper(hash) WHERE id = 2; "
       "UPDATE change_log SET prev_hash = upper(prev_hash) WHERE id = 3",
       2, details},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Every case expects ids 1 to 3 in an untampered log, so the database is closed, its file
    // removed and a new one filled. Closing has to come first, as the old connection would
    // otherwise go on using the removed file.
    close_db();
    std::filesystem::remove(path);
    write_three();
    tamper(c.sql);
    auto report = walk();
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.first_bad_id, c.first_bad_id);
    EXPECT_EQ(report.problem, c.problem);
  }
}

TEST_F(ChainTest, ErasedEntryCountsAndStillVerifies) {
  write_three();
  // Erasing clears both texts but leaves content_hash, which the entry's hash is built on, so the
  // chain still holds. The flag alone is not enough: set while the texts are still there, it is
  // reported as a content mismatch.
  tamper("UPDATE change_log SET before = NULL, after = NULL, erased = 1 WHERE id = 2");
  auto report = walk();
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.entries, 3);
  EXPECT_EQ(report.erased, 1);
}

TEST_F(ChainTest, SharedWalkCountsEveryPartBeforeTheBadOne) {
  write_three();
  // The second run adds entries 4 to 6, so there are good entries on both sides of the bad one.
  write_three();
  tamper("UPDATE change_log SET before = NULL, after = NULL, erased = 1 WHERE id IN (2, 3)");
  // Entry 5 is the bad one. The walk counts it but not entry 6, giving 5 entries, and of the three
  // flagged entries only 2 and 3 count as erased.
  tamper("UPDATE change_log SET hash = NULL, erased = 1 WHERE id = 5");
  auto report = walk();
  EXPECT_EQ(report.first_bad_id, 5);
  EXPECT_EQ(report.entries, 5);
  EXPECT_EQ(report.erased, 2);  // the unsealed entry's flag is not counted
}

// Where the read-only connections cannot read what the connection reads,
// the walk runs on the connection alone, with the same findings.
TEST_F(ChainTest, SharedWalkFallsBackToTheConnection) {
  write_three();
  // Inside a transaction: its uncommitted change is found.
  exec(db(), "BEGIN");
  // Other connections see only committed data, where the log is still intact. Finding entry 2
  // therefore shows that the walk read through the connection holding the transaction.
  tamper("UPDATE change_log SET action = 'insert' WHERE id = 2");
  auto inside = verify_change_log(db().connection(), test::fixed_key(), ONE_ID_A_PART);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->first_bad_id, 2);
  // Takes back the change to entry 2, so that the next walk starts from an intact log.
  exec(db(), "ROLLBACK");
  // A key that does not open the file: no part starts.
  auto report = walk(test::fixed_key(0x99));
  // The wrong key affects only the extra connections; the one already open still reads all three
  // entries, so the outcome is a full report and not an error.
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.entries, 3);
}

TEST_F(ChainTest, FailedStatementAfterSourceLeavesNoTrace) {
  write_three();
  auto failed = write_batch(db(), ChangeSource::Typed, [](Db& d) -> DbResult<int64_t> {
    // 'nope' breaks the CHECK on applies_to, at a point where the batch has already set its
    // source.
    return execute(d.connection(), "INSERT INTO labels (name, applies_to) VALUES ('x', 'nope')");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "CHECK constraint failed: applies_to IN ('contact', 'session')");
  // The three entries are those of write_three; the failed batch adds none.
  EXPECT_EQ(count(db(), "SELECT count(*) FROM change_log"), 3);
  // The batch never got as far as its own reset, so it is the rollback that restores the context.
  EXPECT_EQ(text(db(), "SELECT source || '/' || ifnull(batch_id, 'null') FROM app_context"),
            "system/null");
}

}  // namespace
}  // namespace orrimel
