// An open database handle: the SQLCipher connection, its raw key (wiped
// whenever the handle is dropped) and the sample flag.
#pragma once
#include "db/key.h"

struct sqlite3;

namespace orrimel {

class Db {
 public:
  Db(sqlite3* connection, const DatabaseKey& key);
  ~Db();  // overwrites the key with zeros and closes the connection
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* connection() const { return connection_; }
  const DatabaseKey& key() const { return key_; }

  // Set while sample data loads (and while its removal deletes the sample
  // labels): a batch started as typed then uses the source sample.
  bool sample = false;

 private:
  sqlite3* connection_ = nullptr;
  DatabaseKey key_;
};

}  // namespace orrimel
