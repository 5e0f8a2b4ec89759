// The failure value of the vault routines: the key in the secret store, the
// device-owner prompt, the recovery key, unlock and key change.
#pragma once
#include <string>

namespace orrimel {

struct VaultError {
  enum class Kind {
    Unavailable,     // the device-owner check can't be made; text: the system's
    Message,         // a finished text, shown unchanged
    Keychain,        // text: the secret store's status text, or the system's
    KeyMissing,      // no "database-key" item while the database exists
    KeyDamaged,      // the item is not the key's 64 hexadecimal characters
    BadRecoveryKey,  // text: the parser's reason
  };
  Kind kind = Kind::Message;
  std::string text;

  static VaultError unavailable(std::string t) { return {Kind::Unavailable, std::move(t)}; }
  static VaultError message(std::string t) { return {Kind::Message, std::move(t)}; }
  static VaultError keychain(std::string t) { return {Kind::Keychain, std::move(t)}; }
  static VaultError key_missing() { return {Kind::KeyMissing, ""}; }
  static VaultError key_damaged() { return {Kind::KeyDamaged, ""}; }
  static VaultError bad_recovery_key(std::string reason) { return {Kind::BadRecoveryKey, std::move(reason)}; }

  bool operator==(const VaultError&) const = default;
};

// The user-facing text, translated in the current locale now.
std::string vault_error_message(const VaultError& error);

// The form in which commands answer a vault failure to the page.
std::string vault_error_string(VaultError error);

}  // namespace orrimel
