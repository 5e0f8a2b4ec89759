/*
 * Moves the database key between its 32 raw bytes and the hexadecimal text held in the secret
 * store. Reading goes through key_from_hex, which rejects malformed text; both store functions go
 * through store_key, which encodes, writes and wipes the text. The item wrappers keep the store's
 * raw status, and the key functions above them turn it into a VaultError.
 */
#include "vault/keychain.h"

#include <unistd.h>

#include "base/wipe.h"
#include "platform/random.h"

namespace orrimel {

namespace {

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The encoded text is wiped before the status is looked at, so it is cleared on failure as well as
// on success.
std::expected<void, VaultError> store_key(SecretStore& store, const char* account, const DatabaseKey& key) {
  std::vector<uint8_t> text = key_hex_bytes(key);
  int32_t status = keychain_set_password(store, account, text);
  wipe_bytes(text.data(), text.size());
  if (status != SECRET_OK) return std::unexpected(VaultError::keychain(keychain_status_text(store, status)));
  return {};
}

}  // namespace

std::expected<std::vector<uint8_t>, int32_t> keychain_get_password(SecretStore& store,
                                                                   const std::string& account) {
  return store.get_password(account);
}

int32_t keychain_set_password(SecretStore& store, const std::string& account,
                              const std::vector<uint8_t>& value) {
  return store.set_password(account, value);
}

void keychain_delete_password(SecretStore& store, const std::string& account) {
  store.delete_password(account);
}

std::string keychain_status_text(SecretStore& store, int32_t status) {
  std::string message = store.status_message(status);
  if (!message.empty()) return message;
  return "error code " + std::to_string(status);
}

std::expected<DatabaseKey, VaultError> random_key_bytes() {
  DatabaseKey key;
  auto filled = fill_random(key.bytes.data(), key.bytes.size());
  if (!filled) return std::unexpected(VaultError::keychain(filled.error()));
  return key;
}

// The fetched text is wiped whether or not it parses, and a parse failure goes straight to the
// caller without trying to create a key.
std::expected<DatabaseKey, VaultError> get_or_create_database_key(SecretStore& store, bool may_create) {
  auto value = keychain_get_password(store, DATABASE_KEY_ITEM);
  if (value) {
    auto key = key_from_hex(*value);
    wipe_bytes(value->data(), value->size());
    return key;
  }
  // Only a missing item may lead to a new key. Any other failure can hide an existing key, and
  // replacing that would leave its database unreadable.
  if (value.error() != SECRET_NOT_FOUND)
    return std::unexpected(VaultError::keychain(keychain_status_text(store, value.error())));
  if (!may_create) return std::unexpected(VaultError::key_missing());
  auto key = random_key_bytes();
  if (!key) return std::unexpected(key.error());
  // Stored before it is handed out: data encrypted under a key that was never saved could not be
  // opened again.
  auto stored = store_key(store, DATABASE_KEY_ITEM, *key);
  if (!stored) return std::unexpected(stored.error());
  return key;
}

std::expected<void, VaultError> store_database_key(SecretStore& store, const DatabaseKey& key) {
  return store_key(store, DATABASE_KEY_ITEM, key);
}

// Writes a separate item, so the key in "database-key" stays as it was.
std::expected<void, VaultError> store_pending_key(SecretStore& store, const DatabaseKey& key) {
  return store_key(store, PENDING_KEY_ITEM, key);
}

std::expected<DatabaseKey, VaultError> key_from_hex(const std::vector<uint8_t>& value) {
  // Only ASCII hexadecimal digits pass, so a text that is not UTF-8 fails here too.
  DatabaseKey key;
  // Checked first, so that the index 2 * i + 1 below stays inside the text.
  if (value.size() != key.bytes.size() * 2) return std::unexpected(VaultError::key_damaged());
  for (size_t i = 0; i < key.bytes.size(); ++i) {
    int high = hex_value(value[2 * i]);
    int low = hex_value(value[2 * i + 1]);
    if (high < 0 || low < 0) return std::unexpected(VaultError::key_damaged());
    // The first digit is the high half: "3f" gives (3 << 4) | 15 = 63.
    key.bytes[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return key;
}

std::vector<uint8_t> key_hex_bytes(const DatabaseKey& key) {
  SecretText hex = key_hex(key);
  return std::vector<uint8_t>(hex.str().begin(), hex.str().end());
}

void delete_database_files(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // The suffix joins the file name itself, as in "data.db-wal"; operator/ would name a child of
    // the path instead.
    std::string name = path.string() + suffix;
    ::unlink(name.c_str());
  }
}

}  // namespace orrimel
