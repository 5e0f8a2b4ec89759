/*
 * Turns a VaultError into the text a person reads: the kind picks the translation, and `text` is
 * put into it, returned as it stands or, for a missing or damaged key, left out.
 */
#include "vault/vault_error.h"

#include "base/messages.h"

namespace orrimel {

std::string vault_error_message(const VaultError& error) {
  switch (error.kind) {
    case VaultError::Kind::Unavailable:
      return translate_with("vault.unavailable", {{"error", error.text}});
    case VaultError::Kind::Message:
      return error.text;
    case VaultError::Kind::Keychain:
      return translate_with("vault.keychain", {{"error", error.text}});
    case VaultError::Kind::KeyMissing:
      return translate("vault.keyMissing");
    case VaultError::Kind::KeyDamaged:
      return translate("vault.keyDamaged");
    case VaultError::Kind::BadRecoveryKey:
      return translate_with("vault.badRecoveryKey", {{"error", error.text}});
  }
  // Reached only by a kind outside the enumeration. With no default label, compilers can warn when
  // a new kind is not handled above.
  return error.text;
}

std::string vault_error_string(VaultError error) { return vault_error_message(error); }

}  // namespace orrimel
