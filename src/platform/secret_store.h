// The secret store: generic passwords kept by the desktop, identified by the
// application identifier (service) and an account name.
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace orrimel {

// Status codes follow the platform convention the rest of the backend
// expects: 0 is success, these two mean "absent" and "already there".
inline constexpr int32_t SECRET_OK = 0;
inline constexpr int32_t SECRET_NOT_FOUND = -25300;
inline constexpr int32_t SECRET_DUPLICATE = -25299;
inline constexpr int32_t SECRET_PARAM = -50;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The item's value, or the nonzero status of the failed read.
  virtual std::expected<std::vector<uint8_t>, int32_t> get_password(const std::string& account) = 0;
  // Creates or replaces the item; 0 or the failing status.
  virtual int32_t set_password(const std::string& account, const std::vector<uint8_t>& value) = 0;
  // Removes the item if there is one; reports nothing.
  virtual void delete_password(const std::string& account) = 0;
  // The store's message for a status; empty when it has none.
  virtual std::string status_message(int32_t status) = 0;
};

}  // namespace orrimel
