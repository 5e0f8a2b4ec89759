// List passwords in the real secret store (gnome-keyring on a private
// session bus): made with the list, read back, shown as has_password,
// damaged bytes refused, and removed with the list.
#include <gtest/gtest.h>

#include "executor/store.h"
#include "platform/linux/secret_store_libsecret.h"
#include "support/core_fixture.h"
#include "support/executor_fixture.h"
#include "support/keyring_session.h"
#include "support/scripted_prompt.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

// Runs the list commands on an AppState whose secret store is a LibsecretStore, so what a command
// answers can be checked against the item the store holds. SetUp puts that store and a scripted
// prompt among the doubles' services before it builds the AppState and opens the database. The
// test then goes from command to store and back.
class ExecutorKeyring : public test::KeyringSuite {
 protected:
  Json ok(const std::string& name, Json args = Json::object()) {
    auto reply = test::call_command(*app_, name, std::move(args));
    EXPECT_TRUE(reply && *reply) << name << ": " << (reply && !*reply ? reply->error() : "");
    return reply && *reply ? **reply : Json();
  }
  void SetUp() override {
    KeyringSuite::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it is checked before going
    // on.
    if (HasFatalFailure()) return;
    Services services = doubles_.services();
    services.secrets = &store_;
    services.prompt = &prompt_;
    app_ = std::make_unique<AppState>(dir_.path(), services, std::nullopt);
    test::place_db(*app_, test::open_test_db(dir_.file("orrimel.db")));
  }

  test::TempDir dir_;
  test::CoreDoubles doubles_;
  ScriptedPrompt prompt_;
  LibsecretStore store_{"org.orrimel.app"};
  // Declared last and so destroyed first, while the store and prompt it points to still exist.
  std::unique_ptr<AppState> app_;
};

TEST_F(ExecutorKeyring, AListsPasswordLivesInItsOwnItem) {
  const int64_t list = ok("add_executor_list", {{"name", "Ann"}}).get<int64_t>();
  // The account name is spelled out here, which pins its format.
  auto stored = store_.get_password("executor-file-" + std::to_string(list));
  ASSERT_TRUE(stored);
  const std::string password(stored->begin(), stored->end());
  EXPECT_TRUE(test::has_list_password_shape(password)) << password;
  EXPECT_EQ(**read_list_password(store_, list), password);
  EXPECT_EQ(ok("executor_password", {{"id", list}}), Json(password));
  EXPECT_EQ(ok("executor_status")["lists"][0]["has_password"], true);

  // These two bytes are not valid UTF-8.
  ASSERT_EQ(store_.set_password(list_password_account(list), {0xff, 0xfe}), SECRET_OK);
  auto damaged = read_list_password(store_, list);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, VaultError::Kind::KeyDamaged);

  ok("remove_executor_list", {{"id", list}});
  EXPECT_EQ(store_.get_password(list_password_account(list)).error(), SECRET_NOT_FOUND);
  // A missing item is an empty value, not an error.
  EXPECT_FALSE(*read_list_password(store_, list));
}

}  // namespace
}  // namespace orrimel
