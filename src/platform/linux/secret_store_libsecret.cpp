/*
 * Keeps each password as an item found by its service and account attributes, through libsecret's
 * synchronous calls, which block the calling thread until the secret service answers. Reads,
 * writes and removals pass the same schema and attribute pair, so they address the same item. When
 * a read or write reports a GError, record_failure turns it into a negative status, and
 * status_message later gives the text back for that number. The mutex covers this bookkeeping
 * alone and is not held during a libsecret call.
 */
#include "platform/linux/secret_store_libsecret.h"

#include <libsecret/secret.h>

namespace orrimel {

namespace {

const SecretSchema* item_schema() {
  static const SecretSchema schema = {
      "org.orrimel.app.Password",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of `error`, which must not be null; the text is copied out before the free.
std::string take_message(GError* error) {
  std::string message = error->message != nullptr ? error->message : "";
  g_error_free(error);
  return message;
}

}  // namespace

LibsecretStore::LibsecretStore(std::string service) : service_(std::move(service)) {}

int32_t LibsecretStore::record_failure(std::string message) {
  std::lock_guard lock(mutex_);
  int32_t status = next_status_--;
  // Statuses run from -70000 down to -1070000 and then start over, so the counter stays far from
  // the limit of int32_t.
  if (next_status_ < FIRST_FAILURE_STATUS - 1000000) next_status_ = FIRST_FAILURE_STATUS;
  // Keys fall as failures arrive, so the highest key is the oldest entry: the 65th failure,
  // -70064, pushes out -70000.
  messages_[status] = std::move(message);
  while (messages_.size() > KEPT_MESSAGES) messages_.erase(std::prev(messages_.end()));
  return status;
}

std::string LibsecretStore::status_message(int32_t status) {
  std::lock_guard lock(mutex_);
  auto found = messages_.find(status);
  return found == messages_.end() ? std::string() : found->second;
}

std::expected<std::vector<uint8_t>, int32_t> LibsecretStore::get_password(const std::string& account) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(item_schema(), nullptr, &error, "service",
                                                          service_.c_str(), "account", account.c_str(),
                                                          nullptr);
  if (error != nullptr) {
    if (value != nullptr) secret_value_unref(value);
    return std::unexpected(record_failure(take_message(error)));
  }
  // No error and no value means the item is absent, so no message is recorded.
  if (value == nullptr) return std::unexpected(SECRET_NOT_FOUND);
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied by length, so zero bytes inside a secret survive.
  std::vector<uint8_t> out(bytes, bytes + length);
  secret_value_unref(value);  // libsecret wipes its copy of the secret
  return out;
}

int32_t LibsecretStore::set_password(const std::string& account, const std::vector<uint8_t>& value) {
  // Secret Service replaces an item with the same attributes, so add and
  // update are one call here.
  SecretValue* secret = secret_value_new(reinterpret_cast<const gchar*>(value.data()),
                                         static_cast<gssize>(value.size()), "text/plain");
  std::string label = service_ + " " + account;
  GError* error = nullptr;
  gboolean stored = secret_password_store_binary_sync(item_schema(), SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), secret, nullptr, &error, "service",
                                                      service_.c_str(), "account", account.c_str(), nullptr);
  secret_value_unref(secret);
  if (error != nullptr) return record_failure(take_message(error));
  // A refusal without a GError still gets a status whose message can be looked up.
  if (!stored) return record_failure("The secret store refused the item.");
  return SECRET_OK;
}

void LibsecretStore::delete_password(const std::string& account) {
  GError* error = nullptr;
  secret_password_clear_sync(item_schema(), nullptr, &error, "service", service_.c_str(), "account",
                             account.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
}

}  // namespace orrimel
