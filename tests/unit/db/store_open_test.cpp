// Opening and checking database files: keys, foreign files, newer schemas,
// and the keeping of key material out of error texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <new>

#include "base/messages.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/settings.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::count;
using test::exec;
using test::fixed_key;
using test::read_bytes;
using test::text;
using test::write_bytes;

class OpenTest : public test::StoreTest {
 protected:
  // A closed database at version 8 with a few sealed entries.
  void make_database() {
    ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, "session_minutes", "50"));
    ASSERT_TRUE(put_setting(db(), ChangeSource::Typed, "session_minutes", "55"));
    close_db();
  }
  std::string wrong_key_text() { return db_error_message(DbError::wrong_key()); }
};

// A file the key must not open, or a damaged one: open_and_migrate and
// check_database_file both refuse it with the texts of the kinds, and the
// file's bytes stay as they were.
TEST_F(OpenTest, ForeignAndDamagedFilesAreRefusedUnchanged) {
  make_database();
  const auto good = read_bytes(path);
  ASSERT_GT(good.size(), 8192u);

  DatabaseKey one_bit = fixed_key();
  one_bit.bytes[31] ^= 0x01;

  auto plain = dir.file("plain.db");
  {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(plain.c_str(), &c), SQLITE_OK);
    sqlite3_exec(c, "CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(c);
  }
  auto random = dir.file("random.db");
  {
    std::vector<uint8_t> bytes(16384);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7919 + 13) >> 3);
    write_bytes(random, bytes);
  }
  auto truncated = dir.file("truncated.db");
  write_bytes(truncated, std::vector<uint8_t>(good.begin(), good.begin() + 1000));
  auto half = dir.file("half.db");
  write_bytes(half, std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));

  struct Case {
    const char* name;
    std::filesystem::path file;
    DatabaseKey key;
  };
  const Case cases[] = {
      {"one bit off", path, one_bit},
      {"plain SQLite", plain, fixed_key()},
      {"random bytes", random, fixed_key()},
      {"truncated", truncated, fixed_key()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = read_bytes(c.file);
    auto checked = check_database_file(c.file, c.key);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, DbErrorKind::WrongKey);
    EXPECT_EQ(db_error_string(checked.error()), wrong_key_text());
    auto opened = open_and_migrate(c.file, c.key);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, DbErrorKind::WrongKey);
    EXPECT_EQ(read_bytes(c.file), before);
    EXPECT_FALSE(std::filesystem::exists(c.file.string() + "-wal"));
  }

  // Cut at other points, a file either fails the key proof or the page
  // check; never is a damaged file taken as good, and it stays unchanged.
  for (size_t size : {good.size() / 2, good.size() - 4096, good.size() - 100}) {
    SCOPED_TRACE(size);
    write_bytes(half, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)));
    auto before = read_bytes(half);
    auto checked = check_database_file(half, fixed_key());
    ASSERT_FALSE(checked);
    std::string text = db_error_string(checked.error());
    if (checked.error().kind == DbErrorKind::BadBackup) {
      EXPECT_TRUE(checked.error().text.starts_with("damaged pages (")) << checked.error().text;
      EXPECT_EQ(text, translate_with("db.badBackup", {{"error", checked.error().text}}));
    } else {
      EXPECT_EQ(checked.error().kind, DbErrorKind::WrongKey);
      EXPECT_EQ(text, wrong_key_text());
    }
    EXPECT_EQ(read_bytes(half), before);
  }
}

TEST_F(OpenTest, NewerSchemaIsRefusedUnchanged) {
  exec(db(), "PRAGMA user_version = 9");
  close_db();
  auto before = read_bytes(path);
  auto opened = open_and_migrate(path, fixed_key());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, DbErrorKind::TooNew);
  EXPECT_EQ(opened.error().schema, 9);
  EXPECT_EQ(db_error_string(opened.error()), translate_with("db.tooNew", {{"schema", "9"}}));
  EXPECT_EQ(read_bytes(path), before);

  auto checked = check_database_file(path, fixed_key());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind, DbErrorKind::TooNew);
  EXPECT_EQ(read_bytes(path), before);
}

TEST_F(OpenTest, CheckReportsTheChainOfAGoodFile) {
  make_database();
  auto before = read_bytes(path);
  auto checked = check_database_file(path, fixed_key());
  ASSERT_TRUE(checked) << checked.error().text;
  EXPECT_EQ(checked->schema_version, 8);
  EXPECT_EQ(checked->chain.entries, 2);
  EXPECT_EQ(checked->chain.erased, 0);
  EXPECT_TRUE(checked->chain.ok);
  EXPECT_EQ(read_bytes(path), before);

  // While the live connection is open, too.
  Db& live = db();
  ASSERT_TRUE(put_setting(live, ChangeSource::Typed, "session_minutes", "60"));
  auto during = check_database_file(path, fixed_key());
  ASSERT_TRUE(during) << during.error().text;
  EXPECT_EQ(during->chain.entries, 3);
}

TEST_F(OpenTest, CheckNamesTheFirstBadEntry) {
  make_database();
  exec(db(), "UPDATE app_context SET source = 'seal'; "
             "UPDATE change_log SET before = '{}' WHERE id = 2; "
             "UPDATE app_context SET source = 'system';");
  close_db();
  auto checked = check_database_file(path, fixed_key());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind, DbErrorKind::BadBackup);
  EXPECT_EQ(checked.error().text, "change log entry 2: content does not match its hash");
}

// The quick check and the walk run at the same time, yet a file that fails
// several steps fails with the first of them in step order: damaged pages
// before the schema version before the chain.
TEST_F(OpenTest, CheckReportsTheFirstFailingStep) {
  const std::string chain_text = "change log entry 2: content does not match its hash";
  struct Case {
    const char* name;
    const char* sql;    // run after the chain is broken
    bool damage_pages;  // bytes changed in a page near the end
    std::string text;   // the error's text; empty: what the quick check alone finds
  };
  const Case cases[] = {
      {"chain only", "", false, "change log entry 2: content does not match its hash"},
      {"damaged pages", "", true, ""},
      {"schema 9", "PRAGMA user_version = 9", false, "9"},
      {"schema 0", "PRAGMA user_version = 0", false, "it has no schema"},
      {"schema -1", "PRAGMA user_version = -1", false, "it has no schema"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close_db();
    std::filesystem::remove(path);
    // Enough notes for the file to have pages well past the first.
    ASSERT_TRUE(write_batch(db(), ChangeSource::Typed, [](Db& d) -> DbResult<int64_t> {
      auto client = execute(d.connection(), "INSERT INTO contacts (first_name) VALUES ('Ada')");
      if (!client) return client;
      return execute(d.connection(),
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                     "INSERT INTO notes (contact_id, body) "
                     "SELECT (SELECT max(id) FROM contacts), hex(randomblob(1500)) FROM n");
    }));
    exec(db(), "UPDATE app_context SET source = 'seal'; "
               "UPDATE change_log SET after = '{}' WHERE id = 2; "
               "UPDATE app_context SET source = 'system';");
    if (*c.sql != '\0') exec(db(), c.sql);
    close_db();
    if (c.damage_pages) {
      auto bytes = read_bytes(path);
      ASSERT_GT(bytes.size(), 20u * 4096);
      for (size_t i = 0; i < 256; ++i) bytes[bytes.size() - 3 * 4096 + 512 + i] ^= 0x5a;
      write_bytes(path, bytes);
    }
    std::string expected = c.text;
    if (expected.empty()) {
      // What the quick check alone finds on this file.
      auto alone = open_keyed_connection(path, OpenMode::ReadOnly, fixed_key());
      ASSERT_TRUE(alone);
      auto quick = query_optional_text(alone->get(), "PRAGMA quick_check");
      expected = quick ? "damaged pages (" + quick->value_or("") + ")" : quick.error().text;
      ASSERT_NE(expected, "damaged pages (ok)");
    }
    auto before = read_bytes(path);
    auto checked = check_database_file(path, fixed_key());
    ASSERT_FALSE(checked);
    const DbError& error = checked.error();
    EXPECT_EQ(error.kind == DbErrorKind::TooNew ? std::to_string(error.schema) : error.text,
              expected);
    EXPECT_EQ(read_bytes(path), before);
  }
}

TEST_F(OpenTest, EmptyDatabaseHasNoSchemaButOpensToVersion8) {
  {
    auto connection = open_keyed_connection(path, OpenMode::Live, fixed_key());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(exec_script(connection->get(), "CREATE TABLE t (x); DROP TABLE t;"));
  }
  auto checked = check_database_file(path, fixed_key());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text, "it has no schema");
  EXPECT_EQ(count(db(), "PRAGMA user_version"), 8);
}

TEST_F(OpenTest, MissingFileInReadOnlyModeNamesThePath) {
  auto missing = dir.file("missing.db");
  auto checked = check_database_file(missing, fixed_key());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text, "unable to open database file: " + missing.string());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The key is the raw 32 bytes (no key derivation): a file keyed with the
// engine's raw-key statement opens, and one keyed with the same hex text as
// a passphrase does not.
TEST_F(OpenTest, KeyIsTheRawBlob) {
  auto make = [&](const std::filesystem::path& file, const std::string& pragma) {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &c), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(c, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(c, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
  };
  const std::string hex = key_hex(fixed_key()).str();
  make(dir.file("raw.db"), "PRAGMA key = \"x'" + hex + "'\"");
  make(dir.file("phrase.db"), "PRAGMA key = '" + hex + "'");
  EXPECT_TRUE(open_keyed_connection(dir.file("raw.db"), OpenMode::ReadOnly, fixed_key()));
  auto phrase = open_keyed_connection(dir.file("phrase.db"), OpenMode::ReadOnly, fixed_key());
  ASSERT_FALSE(phrase);
  EXPECT_EQ(phrase.error().kind, DbErrorKind::WrongKey);
}

TEST(DbHandle, DroppingWipesTheKey) {
  alignas(Db) unsigned char storage[sizeof(Db)];
  auto connection = []() {
    sqlite3* c = nullptr;
    sqlite3_open(":memory:", &c);
    return c;
  }();
  Db* db = new (storage) Db(connection, fixed_key(0x80));
  const uint8_t* key_bytes = db->key().bytes.data();
  ASSERT_EQ(key_bytes[0], 0x80);
  db->~Db();
  for (int i = 0; i < 32; ++i) EXPECT_EQ(key_bytes[i], 0) << i;
}

TEST(DbHandle, MovingLeavesNoKeyBehind) {
  test::TempDir dir;
  auto opened = open_and_migrate(dir.file("a.db"), fixed_key());
  ASSERT_TRUE(opened);
  Db moved(std::move(*opened));
  EXPECT_EQ(opened->connection(), nullptr);
  EXPECT_EQ(opened->key(), DatabaseKey{});
  EXPECT_EQ(moved.key(), fixed_key());
}

// Key material never reaches an error text.
TEST(KeyMaterial, EngineErrorsNeverQuoteTheKey) {
  test::TempDir dir;
  auto opened = open_and_migrate(dir.file("a.db"), fixed_key());
  ASSERT_TRUE(opened);
  const SecretText hex = key_hex(fixed_key());
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      // The engine cannot open the file: its message only.
      {"ATTACH DATABASE '" + dir.file("no/such/dir.db").string() + "' AS other KEY \"x'", "'\""},
      // A syntax error right at the key.
      {"SELECT 1 x'", "' x'00'"},
      {"PRAGMA key = \"x'", "'\" garbage"},
  };
  for (const auto& c : cases) {
    SecretText sql(c.before.size() + hex.str().size() + c.after.size());
    sql.append(c.before);
    sql.append(hex.str());
    sql.append(c.after);
    auto done = exec_with_key_material(opened->connection(), sql);
    ASSERT_FALSE(done) << c.before;
    EXPECT_EQ(done.error().text.find(hex.str().substr(0, 16)), std::string::npos)
        << done.error().text;
    EXPECT_EQ(done.error().text.find("x'"), std::string::npos) << done.error().text;
    EXPECT_TRUE(sql.str().empty());
  }
}

TEST(KeyMaterial, KeyHexIsWiped) {
  SecretText hex = key_hex(fixed_key(0x10));
  EXPECT_EQ(hex.str().substr(0, 6), "101112");
  const char* data = hex.str().data();
  hex.wipe();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(data[i], 0);
}

}  // namespace
}  // namespace orrimel
