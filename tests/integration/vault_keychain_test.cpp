// The database key in the real secret store (gnome-keyring on a private
// session bus).
#include <gtest/gtest.h>

#include "platform/linux/secret_store_libsecret.h"
#include "support/keyring_session.h"
#include "vault/keychain.h"

namespace orrimel {
namespace {

// Exercises creating, reading, replacing and deleting the database key through the keychain
// functions, then looks at the raw item through the same store_ to see what was really written.
// Keys pass through the functions as key values but sit in the store as hex text, which
// key_hex_bytes produces for the comparisons. SetUp removes the database and pending items, so
// each test starts without either one.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

class VaultKeychain : public test::KeyringSuite {
 protected:
  void SetUp() override {
    KeyringSuite::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so it has to be
    // checked here before the store is touched.
    if (HasFatalFailure()) return;
    store_.delete_password(DATABASE_KEY_ITEM);
    store_.delete_password(PENDING_KEY_ITEM);
  }

  LibsecretStore store_{"org.orrimel.app"};
};

TEST_F(VaultKeychain, FirstKeyIsMadeStoredAndReadBack) {
  auto made = get_or_create_database_key(store_, true);
  ASSERT_TRUE(made.has_value());
  auto stored = store_.get_password(DATABASE_KEY_ITEM);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, key_hex_bytes(*made));
  // Passing true permits creation but does not force it: an existing key must come back unchanged.
  auto again = get_or_create_database_key(store_, true);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *made);
  auto without_create = get_or_create_database_key(store_, false);
  ASSERT_TRUE(without_create.has_value());
  EXPECT_EQ(*without_create, *made);
}

TEST_F(VaultKeychain, MissingItemWithoutCreateIsKeyMissingAndMakesNothing) {
  auto key = get_or_create_database_key(store_, false);
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().kind, VaultError::Kind::KeyMissing);
  // The failed lookup must not leave a new item behind.
  EXPECT_EQ(store_.get_password(DATABASE_KEY_ITEM).error(), SECRET_NOT_FOUND);
}

TEST_F(VaultKeychain, DamagedItemIsNeverReplaced) {
  ASSERT_EQ(store_.set_password(DATABASE_KEY_ITEM, bytes("not a key")), SECRET_OK);
  auto key = get_or_create_database_key(store_, true);
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().kind, VaultError::Kind::KeyDamaged);
  // The damaged bytes must survive even though creation was allowed, since overwriting them would
  // destroy what is left of the key.
  EXPECT_EQ(*store_.get_password(DATABASE_KEY_ITEM), bytes("not a key"));
}

TEST_F(VaultKeychain, UpperCaseItemReadsAsTheSameKey) {
  auto key = *random_key_bytes();
  auto text = key_hex_bytes(key);
  // Only the letters a to f change, so "3f" becomes "3F" and still stands for the same byte.
  for (auto& c : text) c = static_cast<uint8_t>(std::toupper(c));
  ASSERT_EQ(store_.set_password(DATABASE_KEY_ITEM, text), SECRET_OK);
  EXPECT_EQ(*get_or_create_database_key(store_, false), key);
}

TEST_F(VaultKeychain, StoringReplacesAndPendingIsItsOwnItem) {
  auto first = *random_key_bytes();
  auto second = *random_key_bytes();
  ASSERT_TRUE(store_database_key(store_, first));
  ASSERT_TRUE(store_database_key(store_, second));
  ASSERT_TRUE(store_pending_key(store_, first));
  // The pending write of first came last, yet the database item must still hold second.
  EXPECT_EQ(*get_or_create_database_key(store_, false), second);
  EXPECT_EQ(*store_.get_password(PENDING_KEY_ITEM), key_hex_bytes(first));
  keychain_delete_password(store_, PENDING_KEY_ITEM);
  keychain_delete_password(store_, PENDING_KEY_ITEM);  // none left: silent
  EXPECT_EQ(store_.get_password(PENDING_KEY_ITEM).error(), SECRET_NOT_FOUND);
  EXPECT_EQ(*get_or_create_database_key(store_, false), second);
}

}  // namespace
}  // namespace orrimel
