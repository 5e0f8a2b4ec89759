// The Linux secret store against a real gnome-keyring-daemon on a private
// session bus.
#include <gtest/gtest.h>

#include "platform/linux/secret_store_libsecret.h"
#include "support/keyring_session.h"

namespace orrimel {
namespace {

// Checks that the store gives back exactly the bytes it was given and keeps items apart by account
// and by service name. A read yields either bytes or a status, so the tests look at both the value
// and the error side. Tests that write delete their items as a last step, but a failing ASSERT
// returns from the test before that cleanup.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

class SecretStoreTest : public test::KeyringSuite {
 protected:
  LibsecretStore store_{"org.orrimel.app"};
};

TEST_F(SecretStoreTest, MissingItemIsNotFound) {
  auto value = store_.get_password("never-written");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), SECRET_NOT_FOUND);
}

TEST_F(SecretStoreTest, AddUpdateReadDelete) {
  ASSERT_EQ(store_.set_password("database-key", bytes("first")), SECRET_OK);
  auto first = store_.get_password("database-key");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, bytes("first"));

  // Writing to an account that already has an item must replace it: the next read has to give
  // "second value", not "first".
  ASSERT_EQ(store_.set_password("database-key", bytes("second value")), SECRET_OK);
  auto second = store_.get_password("database-key");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, bytes("second value"));

  store_.delete_password("database-key");
  // delete_password reports no status here, so only a fresh read can show that the item is gone.
  auto gone = store_.get_password("database-key");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), SECRET_NOT_FOUND);

  // Deleting what is not there passes silently and changes nothing.
  store_.delete_password("database-key");
  EXPECT_EQ(store_.get_password("database-key").error(), SECRET_NOT_FOUND);
}

TEST_F(SecretStoreTest, ItemsAreKeptApartByAccountAndService) {
  // Uses the same account names under a different service, so a lookup that matched on account
  // alone would find "value a" here.
  LibsecretStore other_service("org.example.other");
  ASSERT_EQ(store_.set_password("a", bytes("value a")), SECRET_OK);
  ASSERT_EQ(store_.set_password("b", bytes("value b")), SECRET_OK);
  EXPECT_EQ(*store_.get_password("a"), bytes("value a"));
  EXPECT_EQ(*store_.get_password("b"), bytes("value b"));
  EXPECT_EQ(other_service.get_password("a").error(), SECRET_NOT_FOUND);
  store_.delete_password("a");
  EXPECT_EQ(*store_.get_password("b"), bytes("value b"));
  store_.delete_password("b");
}

TEST_F(SecretStoreTest, EmptyValueReadsAsZeroBytes) {
  ASSERT_EQ(store_.set_password("empty", {}), SECRET_OK);
  auto value = store_.get_password("empty");
  // An item holding zero bytes is still a successful read, distinct from SECRET_NOT_FOUND.
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(value->empty());
  store_.delete_password("empty");
}

TEST_F(SecretStoreTest, StatusWithoutMessageIsEmpty) {
  EXPECT_EQ(store_.status_message(SECRET_NOT_FOUND), "");
  EXPECT_EQ(store_.status_message(-12345), "");
}

}  // namespace
}  // namespace orrimel
