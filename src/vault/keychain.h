// The database key and the other items of the secret store.
//
// The three item operations keep no state and take no lock; they run on the
// calling thread. Key material read from or written to the store passes
// through wiping buffers and never reaches a log line or an error text.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "db/key.h"
#include "platform/secret_store.h"
#include "vault/vault_error.h"

namespace orrimel {

// Item accounts (the service of every item is the application identifier).
inline constexpr const char* DATABASE_KEY_ITEM = "database-key";
inline constexpr const char* PENDING_KEY_ITEM = "database-key-pending";

// The item's value, or the nonzero status of the failed read
// (SECRET_NOT_FOUND when there is no such item).
std::expected<std::vector<uint8_t>, int32_t> keychain_get_password(SecretStore& store,
                                                                   const std::string& account);
// Creates the item or replaces its value; 0 or the failing status.
int32_t keychain_set_password(SecretStore& store, const std::string& account,
                              const std::vector<uint8_t>& value);
// Removes the item if there is one; every failure passes silently.
void keychain_delete_password(SecretStore& store, const std::string& account);
// The store's message for the status, else "error code N".
std::string keychain_status_text(SecretStore& store, int32_t status);

// 32 bytes from the system random source; a failure is Keychain with the
// system's description and " (os error N)".
std::expected<DatabaseKey, VaultError> random_key_bytes();

// The key in "database-key". With may_create, a missing item is replaced by
// a new random key, which is stored first. A damaged item is never replaced.
std::expected<DatabaseKey, VaultError> get_or_create_database_key(SecretStore& store, bool may_create);
std::expected<void, VaultError> store_database_key(SecretStore& store, const DatabaseKey& key);
std::expected<void, VaultError> store_pending_key(SecretStore& store, const DatabaseKey& key);

// The item text (64 hexadecimal digits, either case) back into the key;
// anything else is KeyDamaged.
std::expected<DatabaseKey, VaultError> key_from_hex(const std::vector<uint8_t>& value);

// The key as 64 lower-case hexadecimal characters, in a buffer the caller
// wipes (wipe_bytes).
std::vector<uint8_t> key_hex_bytes(const DatabaseKey& key);

// Removes the file at `path`, then path + "-wal", then path + "-shm";
// failures (a missing file included) are ignored.
void delete_database_files(const std::filesystem::path& path);

}  // namespace orrimel
