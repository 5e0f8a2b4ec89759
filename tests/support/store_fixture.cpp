/*
 * Builds real keyed databases for tests, either fully migrated or stopped at an older schema step,
 * and wraps SQL helpers so that an error becomes an exception carrying its text. The fixtures use
 * these either to open a connection of their own or to put a database into an AppState's slot,
 * where commands find it.
 */
#include "support/store_fixture.h"

#include <fstream>
#include <stdexcept>

#include "app/state.h"
#include "db/schema.h"
#include "db/statement.h"

namespace orrimel::test {

DatabaseKey fixed_key(uint8_t seed) {
  DatabaseKey key;
  // Seed 0x41 gives the bytes 41, 42, 43 and so on in hex. The cast keeps the low eight bits, so
  // seed 0xFF continues with 00.
  for (size_t i = 0; i < key.bytes.size(); ++i) key.bytes[i] = static_cast<uint8_t>(seed + i);
  return key;
}

Db open_test_db(const std::filesystem::path& path, const DatabaseKey& key) {
  auto db = open_and_migrate(path, key);
  if (!db) throw std::runtime_error("open_and_migrate failed: " + db_error_message(db.error()));
  return std::move(*db);
}

Db create_at_version(const std::filesystem::path& path, int version, const DatabaseKey& key) {
  auto connection = open_keyed_connection(path, OpenMode::Live, key);
  if (!connection) throw std::runtime_error("open failed: " + db_error_message(connection.error()));
  // Foreign key enforcement and the synchronous level belong to a connection, not to the file, so
  // they have to be set on this one before the steps run.
  auto settings = exec_script(connection->get(),
                              "PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON; "
                              "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
  if (!settings) throw std::runtime_error("settings failed: " + settings.error().text);
  Db db(std::move(*connection), key);
  // Steps build on each other and run in order from 1: version 3 applies 1, 2 and 3, and version 0
  // would apply none.
  for (int step = 1; step <= version; ++step) {
    auto applied = apply_schema_step(db, step, 0);
    if (!applied) throw std::runtime_error("step failed: " + db_error_message(applied.error()));
  }
  return db;
}

void place_db(AppState& app, Db db) {
  std::lock_guard lock(app.db.mutex);
  // Replacing the pointer destroys a previous Db while the lock is still held, so code that takes
  // the lock finds either the old database or the new one.
  app.db.db = std::make_unique<Db>(std::move(db));
}

void exec(Db& db, std::string_view sql) {
  auto done = exec_script(db.connection(), sql);
  if (!done) throw std::runtime_error("SQL failed: " + done.error().text);
}

int64_t count(Db& db, std::string_view sql) {
  auto value = query_int64(db.connection(), sql);
  if (!value) throw std::runtime_error("query failed: " + value.error().text);
  return *value;
}

std::optional<std::string> text(Db& db, std::string_view sql) {
  auto value = query_optional_text(db.connection(), sql);
  if (!value) throw std::runtime_error("query failed: " + value.error().text);
  return *value;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy raw bytes without skipping whitespace. A file that can't be
  // opened gives an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Truncation matters when the new content is shorter: without it the intent to replace the whole
  // file would not be stated.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Reply UnlockedAppTest::call(const std::string& name, Json args) {
  auto reply = call_command(app, name, std::move(args));
  // An unknown name throws and ends the test, while a command that fails comes back as a normal
  // Reply for the test to inspect.
  if (!reply) throw std::runtime_error("unknown command: " + name);
  return std::move(*reply);
}

Db& StoreTest::db() {
  // Opening waits for the first use, so a test can put its own file at the path beforehand. After
  // close_db the same line opens the file again.
  if (!db_) db_ = std::make_unique<Db>(open_test_db(path));
  return *db_;
}

}  // namespace orrimel::test
