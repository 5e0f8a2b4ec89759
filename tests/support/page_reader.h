// Test support: reads an encrypted database as the engine sees it, page by
// page, so a test can look for words in what the file really holds.
//
//   std::string plain = orrimel::test::decrypted_pages(path);  // file + its WAL
//   EXPECT_EQ(plain.find("secret"), std::string::npos);
#pragma once
#include <filesystem>
#include <string>

#include "db/key.h"
#include "support/store_fixture.h"

namespace orrimel::test {

// The decrypted contents of every page of the database file at `path`,
// followed by those of every frame of its write-ahead log (`path` + "-wal"),
// when there is one, stale frames included. The file must have the engine's
// page layout for a raw key: 4096-byte pages, each ending in 80 reserved
// bytes (a 16-byte IV, then the 64-byte HMAC); page 1 begins with the
// 16-byte salt in place of the header's first 16 bytes, which are left out.
// Throws std::runtime_error when the file does not have that layout or the
// key does not decrypt page 1 to a database header.
std::string decrypted_pages(const std::filesystem::path& path, const DatabaseKey& key = fixed_key());

}  // namespace orrimel::test
