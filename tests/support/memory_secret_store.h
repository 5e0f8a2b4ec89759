// A secret store kept in memory, for tests that do not need the real one.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/secret_store.h"

namespace orrimel::test {

// Holds secrets in a map and logs the accounts passed to delete_password, so a test can check both
// what is stored and what was asked to be removed. One mutex guards the map and the log, and
// lookups answer copies, so callers on other threads never hold a reference into either.
class MemorySecretStore final : public SecretStore {
 public:
  std::expected<std::vector<uint8_t>, int32_t> get_password(const std::string& account) override {
    std::lock_guard lock(mutex_);
    auto found = items_.find(account);
    if (found == items_.end()) return std::unexpected(SECRET_NOT_FOUND);
    return found->second;
  }
  int32_t set_password(const std::string& account, const std::vector<uint8_t>& value) override {
    std::lock_guard lock(mutex_);
    items_[account] = value;
    return SECRET_OK;
  }
  // The account is logged even when nothing was stored under it, and once more for each repeated
  // call.
  void delete_password(const std::string& account) override {
    std::lock_guard lock(mutex_);
    items_.erase(account);
    deleted_.push_back(account);
  }
  std::string status_message(int32_t status) override { return {}; }

  bool has(const std::string& account) {
    std::lock_guard lock(mutex_);
    return items_.count(account) != 0;
  }
  std::vector<std::string> deleted() {
    std::lock_guard lock(mutex_);
    return deleted_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<uint8_t>> items_;
  std::vector<std::string> deleted_;
};

}  // namespace orrimel::test
