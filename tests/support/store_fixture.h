// Test support for the encrypted store: a temporary folder, a fixed test
// key, real SQLCipher databases in that folder, and a way to place an open
// Db in an AppState's database slot (the seam that stands in for unlock).
//
//   class MyTest : public orrimel::test::StoreTest {};
//   TEST_F(MyTest, Something) {
//     Db& db = this->db();                      // opened and migrated at first use
//     exec(db, "INSERT INTO labels (name, applies_to) VALUES ('a', 'contact')");
//     EXPECT_EQ(count(db, "SELECT count(*) FROM labels"), 1);
//   }
//
//   // With an AppState: orrimel::test::place_db(app, open_test_db(path));
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/router.h"
#include "app/state.h"
#include "db/db.h"
#include "db/key.h"
#include "support/core_fixture.h"

namespace orrimel::test {

// The fixed key of test databases (bytes seed, seed+1, ...).
DatabaseKey fixed_key(uint8_t seed = 0x41);

// open_and_migrate with the key; throws std::runtime_error with the error
// text when it fails (gtest reports it).
Db open_test_db(const std::filesystem::path& path, const DatabaseKey& key = fixed_key());

// A new database at an older schema version (1 to 8), built from the
// migration steps, with the live connection settings; throws on failure.
Db create_at_version(const std::filesystem::path& path, int version,
                     const DatabaseKey& key = fixed_key());

// Puts the Db into the slot (under the slot's lock), replacing any Db there.
void place_db(AppState& app, Db db);

// Runs SQL (one or more statements) and throws on failure.
void exec(Db& db, std::string_view sql);
// The integer of a single-row query; throws on failure.
int64_t count(Db& db, std::string_view sql);
// The text of a single-row query (none for NULL or no row); throws on failure.
std::optional<std::string> text(Db& db, std::string_view sql);

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A test with a temporary folder and a database "orrimel.db" in it. db()
// opens its own connection; with UnlockedAppTest prefer app_db().
class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path path = dir.file("orrimel.db");
  // The open database (opened and migrated on first use).
  Db& db();
  // Drops the open Db (closing the file) and opens it again on next db().
  void close_db() { db_.reset(); }

 private:
  std::unique_ptr<Db> db_;
};

// A test with an AppState (the core's test doubles, HOME in a temporary
// folder) whose slot holds an open database at `path`, as after unlock.
//
//   class MyCommandTest : public orrimel::test::UnlockedAppTest {};
//   TEST_F(MyCommandTest, X) {
//     Reply r = call("overview");               // through dispatch_command
//     exec(app_db(), "...");                     // the slot's Db (no lock taken)
//     lock();                                    // lock_app: the slot is empty
//   }
class UnlockedAppTest : public StoreTest {
 protected:
  TempDir home;
  CoreDoubles doubles;
  AppState app{home.path(), doubles.services(), std::nullopt};

  void SetUp() override { place_db(app, open_test_db(path)); }
  // The Db in the slot. Single-threaded tests only: no lock is taken.
  Db& app_db() { return *app.db.db; }
  // Calls a command through dispatch_command and waits for its answer.
  Reply call(const std::string& name, Json args = Json::object());
  void lock() { lock_app(app, std::nullopt); }
};

}  // namespace orrimel::test
