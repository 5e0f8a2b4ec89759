// The recovery key: the database key and two check bytes, written for a
// person as 55 Crockford base32 symbols in groups of four joined by "-".
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "db/key.h"
#include "vault/vault_error.h"

namespace orrimel {

class Db;

// The 68-character text (thirteen groups of four, a last group of three).
std::string format_recovery_key(const DatabaseKey& key);

// The key back from a typed text: case, "-" and white space ignored, I and L
// read as 1, O as 0. Fails with BadRecoveryKey and one of three reasons.
std::expected<DatabaseKey, VaultError> parse_recovery_key(std::string_view text);

// 64 lower-case hexadecimal characters that name the key without
// revealing it.
std::string recovery_key_fingerprint(const DatabaseKey& key);

// `text` read as the parser reads a key, except that characters outside the
// alphabet are kept as they are: "-" and white space dropped, a-z upper-cased,
// I and L turned into "1" and O into "0".
std::string normalise_recovery_text(std::string_view text);

// The settings of a confirmation: its moment (in the form of a backup file
// name), then the fingerprint of the key it confirmed.
inline constexpr std::string_view RECOVERY_KEY_CONFIRMED_AT = "recovery_key_confirmed_at";
inline constexpr std::string_view RECOVERY_KEY_CONFIRMED_FOR = "recovery_key_confirmed_for";

// Whether the recovery key of the open database's key counts as confirmed.
// Call with the database lock held (or before the Db is shared).
bool is_recovery_key_confirmed(Db& db);

}  // namespace orrimel
