/*
 * Sets up an AppState on a temporary home with a file secret store and a scripted prompt, leaving
 * the database closed until a test calls unlock. Commands go through call, while the SQL helpers
 * all pass through with_open_db, which holds the database mutex and fails the test when the slot
 * is empty.
 */
#include "support/vault_fixture.h"

#include <mutex>

#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"

namespace orrimel::test {

// The initialisers read home, which works because home is declared before data_folder and secrets.
VaultTest::VaultTest()
    : data_folder(home.path() / ".local/share/org.orrimel.app"),
      secrets(home.path() / ".test-secret-store.json") {
  std::filesystem::create_directories(data_folder);
  Services services;
  // Services holds plain pointers to members of this fixture, so they must outlive the AppState.
  services.secrets = &secrets;
  services.prompt = &prompt;
  services.events = &events;
  services.clock = &clock;
  app = std::make_unique<AppState>(data_folder, services, std::nullopt);
}

VaultTest::~VaultTest() {
  // Locking and then dropping the app happens here, while the secret store, prompt, clock and
  // event sink still exist.
  lock();
  app.reset();
}

Reply VaultTest::call(const std::string& name, Json args) {
  auto reply = call_command(*app, name, std::move(args));
  if (!reply) {
    ADD_FAILURE() << "unknown command " << name;
    return fail("unknown command");
  }
  return *reply;
}

Json VaultTest::unlock_ok() {
  Reply reply = call("unlock");
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // successful reply.
  EXPECT_TRUE(reply.has_value()) << reply.error();
  return reply.value_or(Json());
}

bool VaultTest::unlocked() {
  std::lock_guard lock(app->db.mutex);
  return app->db.db != nullptr;
}

void VaultTest::with_open_db(const std::function<void(Db&)>& body) {
  std::lock_guard lock(app->db.mutex);
  // A failed ASSERT returns from this function before body runs, but the calling helper carries
  // on.
  ASSERT_NE(app->db.db, nullptr) << "the database is not open";
  body(*app->db.db);
}

void VaultTest::write(std::string_view sql) {
  with_open_db([&](Db& db) {
    auto batch = WriteBatch::begin(db, ChangeSource::Typed);
    // An ASSERT inside the lambda leaves only the lambda, so after a failed statement the batch
    // goes out of scope without its commit.
    ASSERT_TRUE(batch.has_value()) << batch.error().text;
    auto done = exec_script(db.connection(), sql);
    ASSERT_TRUE(done.has_value()) << done.error().text;
    auto committed = batch->commit();
    ASSERT_TRUE(committed.has_value()) << committed.error().text;
  });
}

int64_t VaultTest::count(std::string_view sql) {
  // ASSERT needs a function returning void, so the result leaves the lambda through this variable.
  // A count of -1 means that the query did not run or failed.
  int64_t n = -1;
  with_open_db([&](Db& db) {
    auto value = query_int64(db.connection(), sql);
    ASSERT_TRUE(value.has_value()) << value.error().text;
    n = *value;
  });
  return n;
}

std::string VaultTest::text(std::string_view sql) {
  std::string out;
  with_open_db([&](Db& db) {
    auto value = query_optional_text(db.connection(), sql);
    ASSERT_TRUE(value.has_value()) << value.error().text;
    // A failed query leaves the text empty, which keeps it apart from "(null)".
    out = value->value_or("(null)");
  });
  return out;
}

std::optional<std::string> VaultTest::item(const std::string& account) {
  auto value = secrets.get_password(account);
  if (!value) return std::nullopt;
  return std::string(value->begin(), value->end());
}

void VaultTest::set_item(const std::string& account, std::string_view value) {
  ASSERT_EQ(secrets.set_password(account, std::vector<uint8_t>(value.begin(), value.end())), SECRET_OK);
}

}  // namespace orrimel::test
