/*
 * Turns an encrypted database and its write-ahead log into one string of plain bytes. Each page is
 * decrypted on its own with the IV from its tail, the main file first and then the log's frames in
 * file order. The key and layout are checked once, on page 1 of the main file, before any later
 * page is read.
 */
#include "support/page_reader.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orrimel::test {
namespace {

constexpr size_t PAGE_SIZE = 4096;
constexpr size_t RESERVE = 80;  // IV, then HMAC-SHA512
constexpr size_t SALT_SIZE = 16;
constexpr size_t WAL_HEADER_SIZE = 32;
constexpr size_t WAL_FRAME_HEADER_SIZE = 24;

uint32_t big_endian_32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// AES-256-CBC over the page's data (after the salt on page 1) with the IV
// at the start of the reserved tail; no padding.
std::string decrypt_page(const uint8_t* page, bool first, const DatabaseKey& key) {
  const size_t offset = first ? SALT_SIZE : 0;
  // Page 1 has 4096 - 80 - 16 = 4000 bytes to decrypt and other pages 4016. Both are multiples of
  // the 16-byte cipher block, which decryption without padding requires.
  const size_t data_end = PAGE_SIZE - RESERVE;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  std::string plain(data_end - offset, '\0');
  int written = 0;
  int finished = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.bytes.data(),
                         page + data_end) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                        page + offset, static_cast<int>(data_end - offset)) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written,
                          &finished) != 1 ||
      static_cast<size_t>(written + finished) != plain.size()) {
    throw std::runtime_error("a page could not be decrypted");
  }
  return plain;
}

// Page 1 decrypted, from byte 16 of the header on: the page size (two bytes,
// big-endian) and, four bytes on, the reserved bytes per page.
void check_header(const std::string& page_one) {
  // Callers pass offsets in the real header, but the decrypted text starts at offset 16, so
  // byte(16) reads index 0. For 4096-byte pages, bytes 16 and 17 are 0x10 and 0x00: 16 << 8 | 0 =
  // 4096.
  const auto byte = [&](size_t header_offset) {
    return static_cast<uint8_t>(page_one[header_offset - SALT_SIZE]);
  };
  const size_t page_size = (size_t{byte(16)} << 8) | byte(17);
  if (page_size != PAGE_SIZE || byte(20) != RESERVE) {
    throw std::runtime_error("page 1 does not decrypt to a header with 4096-byte pages and 80 reserved bytes");
  }
}

}  // namespace

std::string decrypted_pages(const std::filesystem::path& path, const DatabaseKey& key) {
  const std::vector<uint8_t> file = read_bytes(path);
  if (file.empty() || file.size() % PAGE_SIZE != 0) {
    throw std::runtime_error("the database file is not a whole number of pages");
  }
  std::string plain;
  for (size_t at = 0; at < file.size(); at += PAGE_SIZE) {
    std::string page = decrypt_page(file.data() + at, at == 0, key);
    // With padding off, a wrong key yields noise instead of a cipher error, so this check is what
    // notices it.
    if (at == 0) check_header(page);
    plain += page;
  }

  std::filesystem::path wal_path = path;
  // Appends to the file name itself; operator/= would look for a file inside a folder of that
  // name.
  wal_path += "-wal";
  std::error_code ec;
  if (!std::filesystem::exists(wal_path, ec)) return plain;
  const std::vector<uint8_t> wal = read_bytes(wal_path);
  if (wal.empty()) return plain;
  if (wal.size() < WAL_HEADER_SIZE || big_endian_32(wal.data() + 8) != PAGE_SIZE) {
    throw std::runtime_error("the write-ahead log does not have 4096-byte pages");
  }
  const size_t frame_size = WAL_FRAME_HEADER_SIZE + PAGE_SIZE;
  // Frames are 24 + 4096 = 4120 bytes apart, starting after the 32-byte log header. An incomplete
  // frame at the end is left out.
  for (size_t at = WAL_HEADER_SIZE; at + frame_size <= wal.size(); at += frame_size) {
    const uint32_t page_number = big_endian_32(wal.data() + at);
    // A frame that holds page 1 also starts with the salt, so the page number decides here, not
    // the position in the log.
    plain += decrypt_page(wal.data() + at + WAL_FRAME_HEADER_SIZE, page_number == 1, key);
  }
  return plain;
}

}  // namespace orrimel::test
