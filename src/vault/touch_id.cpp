/*
 * Runs one device-owner prompt at a time by holding a process-wide lock from the availability
 * check until the person has answered, and turns each outcome into success or a VaultError.
 */
#include "vault/touch_id.h"

#include <mutex>

#include "base/messages.h"

namespace orrimel {

namespace {

// Free while no prompt is open; guards no data.
std::mutex prompt_lock;

}  // namespace

std::expected<void, VaultError> ask_touch_id(DeviceOwnerPrompt& prompt, const std::string& reason) {
  // try_to_lock gives up at once instead of queueing. The lock lives until the function returns,
  // so evaluate() runs with it held.
  std::unique_lock lock(prompt_lock, std::try_to_lock);
  if (!lock.owns_lock()) return std::unexpected(VaultError::message(translate("vault.alreadyAsking")));
  if (auto unavailable = prompt.unavailable_reason())
    return std::unexpected(VaultError::unavailable(*unavailable));
  PromptOutcome outcome = prompt.evaluate(reason);
  switch (outcome.kind) {
    case PromptOutcome::Kind::Approved:
      return {};
    case PromptOutcome::Kind::FailedWithError:
      return std::unexpected(VaultError::message(outcome.description));
    case PromptOutcome::Kind::FailedNoError:
      return std::unexpected(VaultError::message(translate("vault.cancelled")));
    case PromptOutcome::Kind::Interrupted:
      break;
  }
  // Interrupted lands here, as would a kind value outside the enumeration.
  return std::unexpected(VaultError::message(translate("vault.interrupted")));
}

}  // namespace orrimel
