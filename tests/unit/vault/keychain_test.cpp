// Turning the secret store's text back into the key, and removing database
// files.
#include <gtest/gtest.h>

#include <fstream>

#include "vault/keychain.h"

namespace orrimel {
namespace {

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The bytes 0 to 31 as 64 lower-case digits, the text form of counting_key(); the two must change
// together.
const std::string HEX = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Each byte holds its own index, so a swapped, shifted or dropped byte changes the result.
DatabaseKey counting_key() {
  DatabaseKey key;
  for (size_t i = 0; i < key.bytes.size(); ++i) key.bytes[i] = static_cast<uint8_t>(i);
  return key;
}

// ok means the value decodes to counting_key(); otherwise it must be refused as KeyDamaged.
struct HexCase {
  const char* name;
  std::vector<uint8_t> value;
  bool ok;
};

std::string upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for negative char values.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The 62 and 66 character values are whole bytes of valid hex, 31 and 33 of them, so only a length
// check refuses them. with_space, line_end and not_hex keep the length at 64, so only a check of
// the characters refuses those.
std::vector<HexCase> hex_cases() {
  std::vector<uint8_t> not_utf8 = bytes(HEX);
  // 0xff never occurs in UTF-8. It replaces a digit, so the length stays at 64.
  not_utf8[10] = 0xff;
  return {
      {"lower_case", bytes(HEX), true},
      {"upper_case", bytes(upper(HEX)), true},
      {"mixed_case", bytes(upper(HEX.substr(0, 32)) + HEX.substr(32)), true},
      {"62_characters", bytes(HEX.substr(0, 62)), false},
      {"66_characters", bytes(HEX + "20"), false},
      {"63_characters", bytes(HEX.substr(0, 63)), false},
      {"with_space", bytes(HEX.substr(0, 31) + " " + HEX.substr(32)), false},
      {"line_end", bytes(HEX.substr(0, 63) + "\n"), false},
      {"trailing_line_end", bytes(HEX + "\n"), false},
      {"not_hex", bytes(HEX.substr(0, 63) + "g"), false},
      {"not_utf8", not_utf8, false},
      {"empty", {}, false},
  };
}

class KeyFromHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(KeyFromHex, DecodesOrIsDamaged) {
  const auto& c = GetParam();
  auto key = key_from_hex(c.value);
  if (c.ok) {
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, counting_key());
  } else {
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind, VaultError::Kind::KeyDamaged);
  }
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KeyFromHex, ::testing::ValuesIn(hex_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The writing direction gives lower case only, although reading accepts both cases.
TEST(KeyHex, IsLowerCaseHex) { EXPECT_EQ(key_hex_bytes(counting_key()), bytes(HEX)); }

TEST(RandomKey, GivesDifferentKeys) {
  auto a = random_key_bytes();
  auto b = random_key_bytes();
  // Both results are checked before they are dereferenced; two random 32-byte keys being equal by
  // chance is too unlikely to matter.
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

class DeleteDatabaseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/orrimel-files-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the test goes on.
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
  std::filesystem::path dir_;
};

// SQLite keeps its write-ahead log and shared memory in files named after the database with -wal
// and -shm added. b.db shows that other databases in the directory are left alone.
TEST_F(DeleteDatabaseFiles, RemovesAllThree) {
  for (auto name : {"a.db", "a.db-wal", "a.db-shm", "b.db"}) touch(name);
  delete_database_files(dir_ / "a.db");
  EXPECT_FALSE(exists("a.db"));
  EXPECT_FALSE(exists("a.db-wal"));
  EXPECT_FALSE(exists("a.db-shm"));
  EXPECT_TRUE(exists("b.db"));
}

// A missing main file must not stop the removal of what was left beside it.
TEST_F(DeleteDatabaseFiles, OnlyShmPresent) {
  touch("a.db-shm");
  delete_database_files(dir_ / "a.db");
  EXPECT_FALSE(exists("a.db-shm"));
}

TEST_F(DeleteDatabaseFiles, NothingPresent) {
  delete_database_files(dir_ / "a.db");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// A store that fails every call with a status it has no message for.
class SilentFailingStore : public SecretStore {
 public:
  // Reading and writing fail with different codes, so an error's text tells which call it came
  // from.
  std::expected<std::vector<uint8_t>, int32_t> get_password(const std::string&) override {
    return std::unexpected(-123);
  }
  int32_t set_password(const std::string&, const std::vector<uint8_t>&) override { return -124; }
  void delete_password(const std::string&) override {}
  std::string status_message(int32_t) override { return ""; }
};

TEST(VaultKeychainFailures, StatusWithoutMessageIsErrorCode) {
  SilentFailingStore store;
  EXPECT_EQ(keychain_status_text(store, -25293), "error code -25293");
  // The text must carry -123, the read's code. Had the failed read been treated as a missing key,
  // a new one would have been stored and the error would carry -124.
  auto read = get_or_create_database_key(store, true);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), VaultError::keychain("error code -123"));
  auto written = store_database_key(store, DatabaseKey{});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), VaultError::keychain("error code -124"));
}

}  // namespace
}  // namespace orrimel
