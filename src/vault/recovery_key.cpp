/*
 * Turns a database key into text a person can write down, and back. The key's 32 bytes and the
 * first two bytes of a labelled SHA-256 are written as 55 five-bit symbols; parsing collects the
 * bits again and accepts the key only if the recomputed check bytes agree. Typed text passes
 * through next_char, skipped and fold, shared by the parser and normalise_recovery_text so that
 * both read it alike. A second label gives the fingerprint that ties a stored confirmation to one
 * key.
 */
#include "vault/recovery_key.h"

#include "base/text.h"
#include "base/wipe.h"
#include "db/chain.h"
#include "db/db.h"
#include "db/settings.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace orrimel {

namespace {

// Fixed for every installation: recovery keys people wrote down and
// fingerprints stored in databases and backups are only valid under them.
constexpr std::string_view CHECK_LABEL = "org.orrimel.recovery.v1";
constexpr std::string_view FINGERPRINT_LABEL = "org.orrimel.key-fingerprint";
static_assert(CHECK_LABEL.size() == 23);
static_assert(FINGERPRINT_LABEL.size() == 27);

// A symbol's position is its value, 0 to 31. I, L, O and U are absent; fold maps the first three
// to digits, while U is refused.
constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// 34 bytes are 272 bits: 54 symbols carry 270, and a 55th carries the last 2.
constexpr size_t SYMBOLS = 55;
constexpr size_t KEY_BYTES = 32;
constexpr size_t ALL_BYTES = KEY_BYTES + 2;

constexpr const char* REASON_CHARACTER = "it has a character that isn't used in recovery keys";
constexpr const char* REASON_LENGTH = "it should be 55 characters, not counting dashes";
constexpr const char* REASON_CHECK = "one or more characters are wrong";

// Fetched on the first call and kept for the life of the process, so later digests skip the
// provider lookup.
const EVP_MD* sha256_md() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

// SHA-256 of the label followed directly by the key bytes.
std::array<uint8_t, 32> labelled_digest(std::string_view label, const DatabaseKey& key) {
  std::array<uint8_t, 32> out{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int length = 0;
  if (ctx != nullptr && EVP_DigestInit_ex(ctx, sha256_md(), nullptr) == 1 &&
      EVP_DigestUpdate(ctx, label.data(), label.size()) == 1 &&
      EVP_DigestUpdate(ctx, key.bytes.data(), key.bytes.size()) == 1) {
    EVP_DigestFinal_ex(ctx, out.data(), &length);
  }
  EVP_MD_CTX_free(ctx);
  return out;
}

// Decodes one UTF-8 character at `i`, advancing it; nullopt for a byte
// sequence that is not UTF-8 (one byte is consumed).
std::optional<char32_t> next_char(std::string_view text, size_t& i) {
  // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
  // break the range tests on the lead byte.
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  size_t extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    ++i;
    return std::nullopt;
  }
  if (i + extra >= text.size()) {  // the text ends inside the character
    ++i;
    return std::nullopt;
  }
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return value;
}

// Dashes and Unicode white space may stand anywhere in typed text, so grouping and line breaks
// don't matter.
bool skipped(char32_t c) {
  if (c == U'-') return true;
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// a-z upper-cased, then I and L read as 1 and O as 0. Other characters stay.
char32_t fold(char32_t c) {
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  if (c == U'I' || c == U'L') return U'1';
  if (c == U'O') return U'0';
  return c;
}

int symbol_value(char32_t c) {
  // Must come before the cast to char: U+0141 would otherwise be cut to 0x41 and pass as "A".
  if (c > 0x7F) return -1;
  size_t at = ALPHABET.find(static_cast<char>(c));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string format_recovery_key(const DatabaseKey& key) {
  std::array<uint8_t, ALL_BYTES> all{};
  std::memcpy(all.data(), key.bytes.data(), KEY_BYTES);
  auto check = labelled_digest(CHECK_LABEL, key);
  all[KEY_BYTES] = check[0];
  all[KEY_BYTES + 1] = check[1];

  std::string symbols;
  uint32_t accumulator = 0;
  int pending = 0;
  for (uint8_t b : all) {
    // Old bits needn't be cleared: at most 4 wait when 8 arrive, and the mask below picks out the
    // wanted five. Bytes FF 00 give 31, 28 and 0, "ZW0", with one bit left waiting.
    accumulator = (accumulator << 8) | b;
    pending += 8;
    while (pending >= 5) {
      symbols.push_back(ALPHABET[(accumulator >> (pending - 5)) & 0x1F]);
      pending -= 5;
    }
  }
  // 272 bits: the last 2 bits, shifted up by 3.
  symbols.push_back(ALPHABET[(accumulator << (5 - pending)) & 0x1F]);
  wipe_bytes(all.data(), all.size());
  wipe_bytes(&accumulator, sizeof accumulator);

  std::string text;
  for (size_t i = 0; i < symbols.size(); ++i) {
    // Groups of four, so 55 symbols make 13 full groups and a last one of three.
    if (i > 0 && i % 4 == 0) text.push_back('-');
    text.push_back(symbols[i]);
  }
  wipe_bytes(symbols.data(), symbols.size());
  return text;
}

std::expected<DatabaseKey, VaultError> parse_recovery_key(std::string_view text) {
  std::array<uint8_t, ALL_BYTES> all{};
  size_t bytes = 0;
  size_t symbols = 0;
  uint32_t accumulator = 0;
  int pending = 0;
  auto clear = [&] {
    wipe_bytes(all.data(), all.size());
    wipe_bytes(&accumulator, sizeof accumulator);
  };
  size_t i = 0;
  while (i < text.size()) {
    auto c = next_char(text, i);
    // Skipped characters don't count towards the 55. A malformed byte isn't skipped; it becomes -1
    // and is refused as a wrong character.
    if (c && skipped(*c)) continue;
    int value = c ? symbol_value(fold(*c)) : -1;
    if (value < 0) {
      clear();
      return std::unexpected(VaultError::bad_recovery_key(REASON_CHARACTER));
    }
    ++symbols;
    accumulator = (accumulator << 5) | static_cast<uint32_t>(value);
    pending += 5;
    if (pending >= 8) {
      // Text that is too long is still counted but not written past the array; the length test
      // after the loop then refuses it. Symbols 31 and 28 make 1020 in ten bits, and 1020 >> 2
      // gives the byte 255.
      if (bytes < ALL_BYTES) all[bytes] = static_cast<uint8_t>(accumulator >> (pending - 8));
      ++bytes;
      pending -= 8;
    }
    // Keeps just the bits not yet written, at most 7, so the next shift cannot overflow.
    accumulator &= (1u << pending) - 1;
  }
  if (symbols != SYMBOLS) {
    clear();
    return std::unexpected(VaultError::bad_recovery_key(REASON_LENGTH));
  }
  DatabaseKey key;
  std::memcpy(key.bytes.data(), all.data(), KEY_BYTES);
  // The check is computed from the decoded key bytes, so a typing error in either the key part or
  // the check part shows up as a mismatch.
  auto check = labelled_digest(CHECK_LABEL, key);
  bool matches = check[0] == all[KEY_BYTES] && check[1] == all[KEY_BYTES + 1];
  // Runs before the result is tested, so the decoded bytes are wiped on both outcomes.
  clear();
  if (!matches) return std::unexpected(VaultError::bad_recovery_key(REASON_CHECK));
  return key;
}

std::string recovery_key_fingerprint(const DatabaseKey& key) {
  auto digest = labelled_digest(FINGERPRINT_LABEL, key);
  return hex_lower(digest);
}

// Gives typed text one comparable form without validating it: "ab-l o" becomes "AB10".
std::string normalise_recovery_text(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    auto c = next_char(text, i);
    if (!c) {
      // Malformed bytes are kept as they are, so damaged input cannot come out equal to the text
      // without them.
      out.append(text.substr(start, i - start));
      continue;
    }
    if (skipped(*c)) continue;
    append_utf8(out, fold(*c));
  }
  return out;
}

// Needs a recorded confirmation time first. If a fingerprint is stored too, it must match the open
// database's key, so a confirmation made for another key doesn't count.
bool is_recovery_key_confirmed(Db& db) {
  auto at = get_setting(db, RECOVERY_KEY_CONFIRMED_AT);
  if (!at || !at->has_value()) return false;
  auto fingerprint = get_setting(db, RECOVERY_KEY_CONFIRMED_FOR);
  // A time with no fingerprint beside it counts as confirmed.
  if (!fingerprint || !fingerprint->has_value()) return true;
  return **fingerprint == recovery_key_fingerprint(db.key());
}

}  // namespace orrimel
