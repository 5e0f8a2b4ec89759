// The recovery key's text form: writing, reading, the check and the
// fingerprint.
#include <gtest/gtest.h>

#include <algorithm>

#include "vault/keychain.h"
#include "vault/recovery_key.h"

namespace orrimel {
namespace {

// Bytes 0 to 31 in order; the golden text and fingerprint below belong to exactly this key.
DatabaseKey counting_key() {
  DatabaseKey key;
  for (size_t i = 0; i < key.bytes.size(); ++i) key.bytes[i] = static_cast<uint8_t>(i);
  return key;
}

// Bytes 00 01 02 03 04 ... read five bits at a time give 0 0 0 G 4 0 R 4 ...;
// the last symbols carry the two check bytes.
constexpr const char* COUNTING_KEY_TEXT =
    "000G-40R4-0M30-E209-185G-R38E-1W81-24GK-2GAH-C5RR-34D1-P70X-3RFH-T10";
constexpr const char* COUNTING_KEY_FINGERPRINT =
    "5a58d4210e5ea8aaaef0fe65eeb612a37609ee0924a3314e350302c8bbd705f9";

constexpr const char* BAD_CHARACTER = "it has a character that isn't used in recovery keys";
// 32 key bytes and 2 check bytes make 272 bits. At five bits a symbol that takes 55 symbols, or
// 275 bits, which leaves three unused bits in the last one.
constexpr const char* BAD_LENGTH = "it should be 55 characters, not counting dashes";
constexpr const char* BAD_CHECK = "one or more characters are wrong";

std::string symbols_only(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
  return text;
}

// A round trip would still pass if writing and reading changed together, but recovery keys already
// written down would stop working. The fixed values catch that.
TEST(RecoveryKey, GoldenText) {
  EXPECT_EQ(format_recovery_key(counting_key()), COUNTING_KEY_TEXT);
  EXPECT_EQ(recovery_key_fingerprint(counting_key()), COUNTING_KEY_FINGERPRINT);
}

TEST(RecoveryKey, RoundTripOfFixedAndRandomKeys) {
  // The all-zero and all-ones keys are the extremes of the bit packing.
  std::vector<DatabaseKey> keys{counting_key(), DatabaseKey{}};
  DatabaseKey ones;
  ones.bytes.fill(0xff);
  keys.push_back(ones);
  for (int i = 0; i < 200; ++i) keys.push_back(*random_key_bytes());
  for (const auto& key : keys) {
    std::string text = format_recovery_key(key);
    // 55 symbols and 13 dashes: thirteen groups of four, then a group of three.
    ASSERT_EQ(text.size(), 68u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '-'), 13);
    EXPECT_EQ(text.substr(text.rfind('-') + 1).size(), 3u);
    // The last symbol has two real bits at the top and three zero bits below, so its value is 0,
    // 8, 16 or 24, written 0, 8, G or R.
    EXPECT_NE(std::string("08GR").find(text.back()), std::string::npos) << text;
    auto parsed = parse_recovery_key(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, key);
  }
}

struct ParseCase {
  const char* name;
  std::string text;
  const char* reason;  // nullptr: parses to the counting key
};

// The text is taken by value, so the caller's string stays as it was and calls can be nested to
// change several symbols.
std::string with_symbol(std::string symbols, size_t at, char c) {
  symbols[at] = c;
  return symbols;
}

std::vector<ParseCase> parse_cases() {
  const std::string text = COUNTING_KEY_TEXT;
  const std::string bare = symbols_only(text);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string spaced;
  for (char c : bare) {
    spaced += c;
    spaced += " \t";
  }
  // Positions 16, 24 and 43 of the bare text all hold a 1, which is why I, l and L can replace
  // them. The last symbol is 0, and 7 differs from it only in the three ignored bits, so it still
  // parses. The lone U is also too short, so its expected reason fixes that characters are checked
  // before length. Position 10 lies in the key bits and position 52 in the check bits, so damage
  // to either must be noticed.
  return {
      {"as_written", text, nullptr},
      {"lower_case", lower, nullptr},
      {"no_dashes", bare, nullptr},
      {"spaces_tabs_line_ends", " " + spaced + "\n\r", nullptr},
      {"non_breaking_and_ideographic_spaces",
       "\xc2\xa0" + bare.substr(0, 20) + "\xe3\x80\x80" + bare.substr(20) + "\xe2\x80\xaf", nullptr},
      {"dashes_anywhere", "--" + bare.substr(0, 7) + "---" + bare.substr(7) + "-", nullptr},
      // 000G...: the leading zeros typed as O and o, a 1 typed as I, l or L.
      {"o_for_zero", "Oo" + bare.substr(2), nullptr},
      {"i_and_l_for_one", with_symbol(with_symbol(with_symbol(bare, 16, 'I'), 24, 'l'), 43, 'L'), nullptr},
      {"ignored_low_bits_of_last_symbol", with_symbol(bare, 54, '7'), nullptr},
      {"u_is_not_used", with_symbol(bare, 3, 'U'), BAD_CHARACTER},
      {"u_decides_before_length", "U", BAD_CHARACTER},
      {"punctuation", bare.substr(0, 10) + "." + bare.substr(10), BAD_CHARACTER},
      {"accented_letter", bare.substr(0, 10) + "\xc3\x89" + bare.substr(10), BAD_CHARACTER},
      {"not_utf8", bare.substr(0, 10) + "\xff" + bare.substr(10), BAD_CHARACTER},
      {"empty", "", BAD_LENGTH},
      {"only_dashes_and_spaces", " - -- \t", BAD_LENGTH},
      {"54_symbols", bare.substr(0, 54), BAD_LENGTH},
      {"56_symbols", bare + "0", BAD_LENGTH},
      {"changed_symbol", with_symbol(bare, 10, bare[10] == 'A' ? 'B' : 'A'), BAD_CHECK},
      {"changed_check_symbol", with_symbol(bare, 52, bare[52] == 'A' ? 'B' : 'A'), BAD_CHECK},
  };
}

class RecoveryKeyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RecoveryKeyParse, ReadsOrGivesTheReason) {
  const auto& c = GetParam();
  auto parsed = parse_recovery_key(c.text);
  if (c.reason == nullptr) {
    // On failure the parser's own reason is printed, which tells which rule refused the text.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    EXPECT_EQ(*parsed, counting_key());
  } else {
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), VaultError::bad_recovery_key(c.reason));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecoveryKeyParse, ::testing::ValuesIn(parse_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecoveryKey, EverySingleSymbolChangeIsCaughtOrHarmless) {
  const std::string bare = symbols_only(COUNTING_KEY_TEXT);
  // The 32 symbols in use, without I, L, O and U. The first three would be read as digits and U
  // would fail as a bad character, either of which would upset the count below.
  const std::string alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  int caught = 0;
  for (size_t at = 0; at < bare.size(); ++at) {
    for (char c : alphabet) {
      if (c == bare[at]) continue;
      auto parsed = parse_recovery_key(with_symbol(bare, at, c));
      if (parsed) {
        // Only the three ignored bits of the last symbol may change.
        EXPECT_EQ(at, 54u);
        EXPECT_EQ(*parsed, counting_key());
      } else {
        // Length and characters stay valid here, so the check is the only thing left to refuse the
        // text.
        EXPECT_EQ(parsed.error().text, BAD_CHECK);
        ++caught;
      }
    }
  }
  // 1698 in all. Each of the first 54 symbols has 31 wrong replacements. The last one is 0, and
  // its replacements 1 to 7 keep the top two bits and parse, which leaves 24 to be caught.
  EXPECT_EQ(caught, 54 * 31 + 24);  // the last symbol has 8 values of its 2 bits
}

TEST(RecoveryKey, FingerprintTellsKeysApart) {
  DatabaseKey other = counting_key();
  // Flipping the lowest bit of the last byte shows that the fingerprint covers the key to its end.
  other.bytes[31] ^= 1;
  EXPECT_NE(recovery_key_fingerprint(other), recovery_key_fingerprint(counting_key()));
  EXPECT_EQ(recovery_key_fingerprint(other).size(), 64u);
}

TEST(RecoveryKey, NormalisesTheWayTheParserReads) {
  EXPECT_EQ(normalise_recovery_text(" t1o-\t"), "T10");
  EXPECT_EQ(normalise_recovery_text("iLo"), "110");
  EXPECT_EQ(normalise_recovery_text("u.\xc3\xa9"), "U.\xc3\xa9");  // kept as typed
  // The literal is split because the hex escape would otherwise take in the letters abc as further
  // digits. Spaces and line separators outside ASCII are dropped too.
  EXPECT_EQ(normalise_recovery_text("\xc2\xa0" "abc\xe2\x80\xa8"), "ABC");
}

}  // namespace
}  // namespace orrimel
