// The open database handle and the ways to open and check a database file.
//
// A Db exists from a successful open_and_migrate until it is dropped; the
// operation that opened it owns it until it is placed in AppState's database
// slot, then the slot owns it. One thread at a time uses a Db: the one that
// holds the db lock (or the opener, before the Db is shared). The connection
// has no engine-side mutex.
#pragma once
#include <cstdint>
#include <filesystem>

#include "db/chain.h"
#include "db/error.h"
#include "db/key.h"

struct sqlite3;

namespace orrimel {

// Owns one SQLCipher connection; closes it when dropped.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* handle) : handle_(handle) {}
  Connection(Connection&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  sqlite3* get() const { return handle_; }
  void close();
  sqlite3* release() {
    sqlite3* h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  sqlite3* handle_ = nullptr;
};

class Db {
 public:
  // Takes ownership of the connection and keeps a copy of the key.
  Db(sqlite3* connection, const DatabaseKey& key);
  Db(Connection connection, const DatabaseKey& key);
  // Dropping is closing: the key is overwritten with zeros, then the
  // connection is closed.
  ~Db();
  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* connection() const { return connection_; }
  const DatabaseKey& key() const { return key_; }

  // Set while sample data loads (and while its removal deletes the sample
  // labels): a batch started as typed then uses the source sample.
  bool sample = false;

 private:
  void close();
  sqlite3* connection_ = nullptr;
  DatabaseKey key_;
};

// Live: read-write, created when missing. Existing: read-write, and a
// missing file fails instead of becoming a new database (a database it
// attaches must exist too, so a connection that makes backups is Live).
// ReadOnly: never writes.
enum class OpenMode { Live, Existing, ReadOnly };

// Opens the file with the raw key and proves that the key fits: a wrong key,
// a file that is not a database of this format and a damaged first page all
// give WrongKey. Extended result codes are on; busy timeout 5000 ms.
DbResult<Connection> open_keyed_connection(const std::filesystem::path& path, OpenMode mode,
                                           const DatabaseKey& key);

// The one way to open the database for live use: connection settings
// (foreign keys, secure delete, WAL, synchronous FULL, busy timeout), then
// the schema migrated to the current version. A newer schema is refused
// before anything is written.
// `mode` is Live or Existing.
DbResult<Db> open_and_migrate(const std::filesystem::path& path, const DatabaseKey& key,
                              OpenMode mode = OpenMode::Live);

// PRAGMA user_version.
DbResult<int64_t> read_schema_version(sqlite3* connection);

struct FileCheck {
  int64_t schema_version = 0;
  ChainReport chain;  // ok is always true here
};

// Read-only check of a database or backup file: the key, quick_check, the
// schema version and the change log's chain, failing with the first finding
// in that order. The quick check and the walk of the chain run at the same
// time on connections of their own; the walk is shared out over the cores
// the quick check leaves. Never writes.
DbResult<FileCheck> check_database_file(const std::filesystem::path& path,
                                        const DatabaseKey& key);

}  // namespace orrimel
