// Unlock, lock and recovery-key unlock with the key kept in the real secret
// store (gnome-keyring on a private session bus).
#include <gtest/gtest.h>

#include "app/state.h"
#include "db/db.h"
#include "platform/linux/secret_store_libsecret.h"
#include "support/core_fixture.h"
#include "support/keyring_session.h"
#include "support/scripted_prompt.h"
#include "vault/keychain.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

// Drives the app's unlock commands by name against a real store and follows one key through its
// life: made by the first unlock, reused by the second, deleted, then put back from the recovery
// key. SetUp clears the stored key and builds the app on a temporary data directory, and TearDown
// locks it again.
class UnlockWithKeyring : public test::KeyringSuite {
 protected:
  void SetUp() override {
    KeyringSuite::SetUp();
    if (HasFatalFailure()) return;
    store.delete_password(DATABASE_KEY_ITEM);
    std::filesystem::create_directories(data);
    Services services;
    services.secrets = &store;
    services.prompt = &prompt;
    app = std::make_unique<AppState>(data, services, std::nullopt);
  }
  void TearDown() override {
    // app is still null when SetUp returned early.
    if (app) lock_app(*app, std::nullopt);
  }
  Reply call(const std::string& name, Json args = Json::object()) {
    // A name that matches no command turns into a failed Reply, so tests handle it like other
    // errors.
    return test::call_command(*app, name, std::move(args)).value_or(fail("unknown command"));
  }

  test::TempDir home;
  std::filesystem::path data = home.path() / "data";
  LibsecretStore store{"org.orrimel.app"};
  ScriptedPrompt prompt;
  // Declared last so that it is destroyed first, before the store and prompt whose addresses it
  // was given.
  std::unique_ptr<AppState> app;
};

TEST_F(UnlockWithKeyring, UnlockLockUnlockAndRecoverAfterTheItemIsLost) {
  Reply first = call("unlock");
  ASSERT_TRUE(first.has_value()) << first.error();
  std::string recovery;
  {
    // The inner block releases the mutex before lock_app and further commands run.
    std::lock_guard lock(app->db.mutex);
    recovery = format_recovery_key(app->db.db->key());
  }
  auto stored = store.get_password(DATABASE_KEY_ITEM);
  ASSERT_TRUE(stored.has_value());
  // Hex takes two characters per byte, so 64 characters hold a 32-byte key.
  EXPECT_EQ(stored->size(), 64u);

  lock_app(*app, std::nullopt);
  Reply again = call("unlock");
  ASSERT_TRUE(again.has_value()) << again.error();

  lock_app(*app, std::nullopt);
  store.delete_password(DATABASE_KEY_ITEM);
  Reply missing = call("unlock");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "The database key is missing from the keyring. Restore it with the recovery key.");
  // With a database already present, unlock must report the loss and not store a fresh key.
  EXPECT_EQ(store.get_password(DATABASE_KEY_ITEM).error(), SECRET_NOT_FOUND);

  Reply recovered = call("unlock_with_recovery_key", {{"recoveryKey", recovery}});
  ASSERT_TRUE(recovered.has_value()) << recovered.error();
  // Recovery must write back the identical item, which lets the final plain unlock succeed.
  EXPECT_EQ(*store.get_password(DATABASE_KEY_ITEM), *stored);

  lock_app(*app, std::nullopt);
  EXPECT_TRUE(call("unlock").has_value());
}

}  // namespace
}  // namespace orrimel
