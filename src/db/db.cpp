#include "db/db.h"

#include <sqlite3.h>

namespace orrimel {

Db::Db(sqlite3* connection, const DatabaseKey& key) : connection_(connection), key_(key) {}

Db::~Db() {
  key_.wipe();
  if (connection_ != nullptr) sqlite3_close_v2(connection_);
}

}  // namespace orrimel
