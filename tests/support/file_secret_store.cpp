/*
 * Keeps each secret as hex text in one JSON object on disk. Get, set and delete read the file
 * afresh, so nothing is cached and a file removed between calls reads as an empty store. Each of
 * the three holds the mutex across its whole read, change and write, so threads sharing this
 * object can't overwrite each other's update.
 */
#include "support/file_secret_store.h"

#include <fstream>
#include <sstream>

#include "base/json.h"
#include "db/chain.h"

namespace orrimel {

namespace {

constexpr int32_t FILE_STORE_IO_ERROR = -61;  // an arbitrary "can't read/write" status

// Takes lower-case digits: "3f" gives 3 << 4 | 15 = 63. A last digit without a partner is dropped.
std::vector<uint8_t> from_hex(const std::string& text) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
  }
  return out;
}

// The stored items; an absent file is an empty store.
std::optional<Json> read_items(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return Json::object();
  std::stringstream text;
  text << in.rdbuf();
  auto items = Json::parse(text.str(), nullptr, false);
  // Text that isn't a JSON object is an error, not an empty store, so set_password never replaces
  // it.
  if (items.is_discarded() || !items.is_object()) return std::nullopt;
  return items;
}

// Writes a sibling file and renames it over the old one, so a failed write leaves the earlier
// items in place. The inner block closes the stream before the rename.
bool write_items(const std::filesystem::path& file, const Json& items) {
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << items.dump();
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace

std::expected<std::vector<uint8_t>, int32_t> FileSecretStore::get_password(const std::string& account) {
  std::lock_guard lock(mutex_);
  auto items = read_items(file_);
  if (!items) return std::unexpected(FILE_STORE_IO_ERROR);
  auto it = items->find(account);
  if (it == items->end() || !it->is_string()) return std::unexpected(SECRET_NOT_FOUND);
  return from_hex(it->get<std::string>());
}

int32_t FileSecretStore::set_password(const std::string& account, const std::vector<uint8_t>& value) {
  std::lock_guard lock(mutex_);
  auto items = read_items(file_);
  if (!items) return FILE_STORE_IO_ERROR;
  (*items)[account] = hex_lower(value);
  return write_items(file_, *items) ? SECRET_OK : FILE_STORE_IO_ERROR;
}

void FileSecretStore::delete_password(const std::string& account) {
  std::lock_guard lock(mutex_);
  auto items = read_items(file_);
  if (!items || !items->contains(account)) return;
  items->erase(account);
  write_items(file_, *items);
}

std::string FileSecretStore::status_message(int32_t status) {
  if (status == SECRET_NOT_FOUND) return "The specified item could not be found in the keychain.";
  if (status == FILE_STORE_IO_ERROR) return "The test secret store file couldn't be read or written.";
  return "";
}

}  // namespace orrimel
