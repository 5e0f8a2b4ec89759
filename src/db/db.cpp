#include "db/db.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "db/schema.h"
#include "db/statement.h"

namespace orrimel {

namespace {

constexpr std::string_view QUICK_CHECK = "PRAGMA quick_check";

}  // namespace

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

void Connection::close() {
  if (handle_ != nullptr) sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

Db::Db(sqlite3* connection, const DatabaseKey& key) : connection_(connection), key_(key) {}

Db::Db(Connection connection, const DatabaseKey& key)
    : connection_(connection.release()), key_(key) {}

Db::Db(Db&& other) noexcept
    : sample(other.sample), connection_(other.connection_), key_(other.key_) {
  other.connection_ = nullptr;
  other.key_.wipe();
}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    close();
    connection_ = other.connection_;
    key_ = other.key_;
    sample = other.sample;
    other.connection_ = nullptr;
    other.key_.wipe();
  }
  return *this;
}

Db::~Db() { close(); }

void Db::close() {
  key_.wipe();
  if (connection_ != nullptr) sqlite3_close_v2(connection_);
  connection_ = nullptr;
}

DbResult<Connection> open_keyed_connection(const std::filesystem::path& path, OpenMode mode,
                                           const DatabaseKey& key) {
  // The engine's memory statistics, kept by default, take one process-wide
  // lock around every allocation; connections on several threads (the
  // shared walk of the chain, the file check beside it) then wait on each
  // other, and nothing here reads the statistics. The setting only takes
  // before the engine's first start, which the first open makes.
  static const bool without_statistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)without_statistics;
  int flags = SQLITE_OPEN_NOMUTEX | (mode == OpenMode::Live       ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                     : mode == OpenMode::Existing ? SQLITE_OPEN_READWRITE
                                                                  : SQLITE_OPEN_READONLY);
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  Connection connection(handle);
  if (rc != SQLITE_OK) {
    DbError error = handle != nullptr ? sqlite_error(handle) : sqlite_error_code(rc);
    if (error.text == "unable to open database file") error.text += ": " + path.string();
    return db_fail(std::move(error));
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, 5000);

  // The raw key as the blob literal x'<64 hex>' (no key derivation), given
  // through the engine's key call, which is what PRAGMA key runs: the
  // literal then never becomes statement text that the engine copies and
  // frees unwiped. Only the engine's message is reported on failure.
  {
    SecretText literal(2 + 64 + 1);
    literal.append("x'");
    {
      SecretText hex = key_hex(key);
      literal.append(hex.str());
    }
    literal.push_back('\'');
    int keyed = sqlite3_key_v2(handle, "main", literal.str().data(),
                               static_cast<int>(literal.str().size()));
    literal.wipe();
    if (keyed != SQLITE_OK) return db_fail(sqlite_error(handle));
  }

  // The engine's own decryption diagnostics stay off standard error. Set
  // after the key: the cipher layer's first start in the process (the first
  // key given) resets its log level, and the first read of a damaged file
  // would otherwise print.
  sqlite3_exec(handle, "PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr);

  // Prove the key: any failure of this query means the key does not open
  // the file (or the file is not a database of this format).
  auto count = query_int64(handle, "SELECT count(*) FROM sqlite_master");
  if (!count) return db_fail(DbError::wrong_key());
  return connection;
}

DbResult<int64_t> read_schema_version(sqlite3* connection) {
  return query_int64(connection, "PRAGMA user_version");
}

DbResult<Db> open_and_migrate(const std::filesystem::path& path, const DatabaseKey& key, OpenMode mode) {
  auto connection = open_keyed_connection(path, mode == OpenMode::ReadOnly ? OpenMode::Live : mode, key);
  if (!connection) return db_fail(connection.error());
  // A newer schema is refused before the connection settings write the
  // journal mode into the file.
  auto version = read_schema_version(connection->get());
  if (!version) return db_fail(version.error());
  if (*version >= 9) return db_fail(DbError::too_new(*version));
  // An existing file without a schema (empty, or cut short) never becomes a
  // new database.
  if (mode == OpenMode::Existing && *version <= 0) return db_fail(DbError::bad_backup("it has no schema"));

  // Pages are decrypted on every read from the file; a 64 MB page cache
  // keeps a practice's database decrypted in memory once read, so the
  // integrity check and the chain walk, and repeated list queries, do not
  // decrypt the same pages again. The cache changes nothing in the file.
  auto settings = exec_script(connection->get(),
                              "PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON; "
                              "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
                              "PRAGMA busy_timeout = 5000; PRAGMA cache_size = -65536;");
  if (!settings) return db_fail(settings.error());
  Db db(std::move(*connection), key);
  auto migrated = migrate_schema(db);
  if (!migrated) return db_fail(migrated.error());
  return db;
}

DbResult<FileCheck> check_database_file(const std::filesystem::path& path,
                                        const DatabaseKey& key) {
  auto connection = open_keyed_connection(path, OpenMode::ReadOnly, key);
  if (!connection) return db_fail(connection.error());
  sqlite3* handle = connection->get();

  // The quick check and the walk of the chain read the same file and run at
  // the same time: the quick check on a second connection on a thread of
  // its own, the walk here. The walk runs only for a schema version that
  // has a chain. The findings are then reported in the order of the steps
  // (pages, schema version, chain), so the outcome is that of running them
  // one after the other.
  auto version = read_schema_version(handle);
  const bool walk = version && *version >= 1 && *version <= 8;

  std::optional<DbResult<std::optional<std::string>>> quick;
  std::thread beside;
  if (walk) {
    try {
      beside = std::thread([&] {
        auto second = open_keyed_connection(path, OpenMode::ReadOnly, key);
        if (second) quick = query_optional_text(second->get(), QUICK_CHECK);
      });
    } catch (const std::system_error&) {
      // No thread: the quick check runs here after the walk.
    }
  }
  std::optional<DbResult<ChainReport>> report;
  if (walk) {
    report = verify_change_log(handle, key, ChainWalkSplit{.busy_cores = beside.joinable() ? 1 : 0});
  }
  if (beside.joinable()) beside.join();
  // Without its own connection the quick check runs on this one.
  if (!quick) quick = query_optional_text(handle, QUICK_CHECK);

  if (!*quick) return db_fail(quick->error());
  std::string first = (*quick)->value_or("");
  if (first != "ok") return db_fail(DbError::bad_backup("damaged pages (" + first + ")"));

  if (!version) return db_fail(version.error());
  if (*version <= 0) return db_fail(DbError::bad_backup("it has no schema"));
  if (*version >= 9) return db_fail(DbError::too_new(*version));

  if (!*report) return db_fail(report->error());
  const ChainReport& chain = **report;
  if (!chain.ok) {
    return db_fail(DbError::bad_backup("change log entry " +
                                       std::to_string(chain.first_bad_id.value_or(0)) + ": " +
                                       chain.problem.value_or("")));
  }
  return FileCheck{*version, chain};
}

}  // namespace orrimel
