// The secret store on Linux: Secret Service items (libsecret) identified by
// the attributes service (the application identifier) and account, under a
// schema of this application's own.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/secret_store.h"

namespace orrimel {

class LibsecretStore : public SecretStore {
 public:
  // `service` is the value of the service attribute of every item.
  explicit LibsecretStore(std::string service);

  std::expected<std::vector<uint8_t>, int32_t> get_password(const std::string& account) override;
  int32_t set_password(const std::string& account, const std::vector<uint8_t>& value) override;
  void delete_password(const std::string& account) override;
  // The GError message of a failure this store reported; empty for a status
  // it never gave out.
  std::string status_message(int32_t status) override;

 private:
  // Gives the failure a status of its own and remembers its message.
  int32_t record_failure(std::string message);

  std::string service_;
  std::mutex mutex_;  // guards the two fields below
  int32_t next_status_ = FIRST_FAILURE_STATUS;
  std::map<int32_t, std::string> messages_;

  // Failures get statuses counting down from here, clear of the codes the
  // rest of the backend knows (SECRET_NOT_FOUND and the like).
  static constexpr int32_t FIRST_FAILURE_STATUS = -70000;
  static constexpr size_t KEPT_MESSAGES = 64;
};

}  // namespace orrimel
