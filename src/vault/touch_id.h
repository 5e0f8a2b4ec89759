// The device-owner prompt: one at a time for the whole process.
#pragma once
#include <expected>
#include <string>

#include "platform/device_owner.h"
#include "vault/vault_error.h"

namespace orrimel {

// Shows the prompt with the (already translated) reason and blocks the
// calling thread until the person answers; no time limit. While a prompt is
// open, a second call fails at once with "vault.alreadyAsking" and shows
// nothing. The prompt lock is released on every path, so a failed,
// cancelled or unavailable prompt never blocks the next one. Never call it
// while holding the database lock.
std::expected<void, VaultError> ask_touch_id(DeviceOwnerPrompt& prompt, const std::string& reason);

}  // namespace orrimel
