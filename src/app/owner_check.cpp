/*
 * Turns the vault's prompt errors into the text results that commands return.
 */
#include "app/owner_check.h"

#include "app/state.h"
#include "base/messages.h"
#include "vault/touch_id.h"

namespace orrimel {

Result<void> ask_device_owner(AppState& app, std::string_view reason_key) {
  // Must come before the dereference below; a null prompt ends as a failure, not as approval.
  if (app.services.prompt == nullptr)
    return fail(vault_error_string(VaultError::unavailable("No device-owner check is set up.")));
  auto asked = ask_touch_id(*app.services.prompt, translate(reason_key));
  if (!asked) return fail(vault_error_string(std::move(asked.error())));
  return {};
}

}  // namespace orrimel
