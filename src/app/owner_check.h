// The device-owner check of every command that needs it (unlock, the
// recovery key, erasure, key change, restore).
#pragma once
#include <string_view>

#include "base/result.h"

namespace orrimel {

struct AppState;

// Shows AppState's device-owner prompt with the translated text of
// `reason_key` and blocks until the person answers (ask_touch_id: one prompt
// at a time). Answers nothing when approved, otherwise the vault's text of
// the failure; with no prompt wired it fails as unavailable and shows
// nothing. Never call it while holding the database lock.
Result<void> ask_device_owner(AppState& app, std::string_view reason_key);

}  // namespace orrimel
