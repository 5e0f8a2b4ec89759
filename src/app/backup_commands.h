// The backup, key-change, restore and status commands (registered by
// add_backup_commands, router.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/json.h"
#include "app/result.h"

namespace orrimel {

struct AppState;
class Args;

// The status answer. Takes db, then (after listing the backups folder with
// no lock held) last_backup and, inside it, activity. Never fails.
Json app_status(AppState& app);

// A setting read as a signed decimal 64-bit integer (optional "+" or "-",
// then digits only); none otherwise.
std::optional<int64_t> parse_signed_setting(const std::optional<std::string>& stored);

Reply change_key_command(AppState& app, const Args& args);
Reply restore_command(AppState& app, const Args& args);
Reply restore_file_command(AppState& app, const Args& args);

}  // namespace orrimel
