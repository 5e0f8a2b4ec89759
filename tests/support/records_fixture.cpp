/*
 * Runs commands against an AppState whose slot holds a migrated database, and records a test
 * failure when the outcome is not the one the caller asked for. The test body carries on after
 * such a failure with an empty value.
 */
#include "support/records_fixture.h"

#include "db/db.h"

namespace orrimel::test {

RecordsTest::RecordsTest() { place_db(app, open_test_db(dir.file("orrimel.db"))); }

Json RecordsTest::ok(const std::string& name, Json args) {
  auto reply = call_command(app, name, std::move(args));
  // There are two layers to unwrap: the outer one is empty for an unknown command name, the inner
  // one holds either the answer or the command's error text.
  if (!reply) {
    ADD_FAILURE() << "unknown command " << name;
    return Json();
  }
  if (!*reply) {
    ADD_FAILURE() << name << " failed: " << reply->error();
    return Json();
  }
  return std::move(**reply);
}

std::string RecordsTest::error(const std::string& name, Json args) {
  auto reply = call_command(app, name, std::move(args));
  if (!reply) {
    ADD_FAILURE() << "unknown command " << name;
    return {};
  }
  if (*reply) {
    ADD_FAILURE() << name << " succeeded with " << (*reply)->dump();
    return {};
  }
  return reply->error();
}

// Takes no lock and needs a filled slot; the constructor fills it.
Db& RecordsTest::db() { return *app.db.db; }

}  // namespace orrimel::test
