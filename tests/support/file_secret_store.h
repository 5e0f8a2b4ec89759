// A secret store kept in one JSON file (account -> hex of the value), for
// test programs and the test host. Deleting the file plays a new machine.
// Never part of the application.
#pragma once
#include <filesystem>
#include <mutex>

#include "platform/secret_store.h"

namespace orrimel {

class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::filesystem::path file) : file_(std::move(file)) {}

  std::expected<std::vector<uint8_t>, int32_t> get_password(const std::string& account) override;
  int32_t set_password(const std::string& account, const std::vector<uint8_t>& value) override;
  void delete_password(const std::string& account) override;
  std::string status_message(int32_t status) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace orrimel
