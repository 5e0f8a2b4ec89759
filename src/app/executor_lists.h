// The executors' lists as the application runs them: the refresh that keeps
// every list file up to date, and the operations behind the executor
// commands that need the application's state (its locks, the secret store,
// the owner check, the panels and the desktop).
//
// Locks: the database lock and the writer lock (executor_writer_mutex) are
// never held together. Keychain reads and file checks of the refresh happen
// under the writer lock; drawing and writing a file hold no lock; renaming
// it into place and its log row happen under the database lock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orrimel {

struct AppState;

enum class RefreshMode { Periodic, Forced };

// One pass over every list: the older-version clean-up, a snapshot under
// the database lock, then, under the writer lock, the decision and the
// bookkeeping; each list is drawn and written with no lock held. A list file
// is renamed into place only when, re-read under the database lock, the
// list, its folder, the file name and the service are still the ones it was
// drawn for; otherwise the written file is dropped and the next pass sees
// the change. Answers nothing: problems go to executor_writer. While the
// application is locked a pass changes nothing.
void refresh_executor_lists(AppState& app, RefreshMode mode);

// needs_rewrite set under the writer lock (take no database lock around it).
void mark_lists_dirty(AppState& app);

// A new password for the list, stored in the secret store, then put in the
// cache with needs_rewrite set and the list's error cleared. Takes only the
// writer lock.
Result<std::string> make_list_password(AppState& app, int64_t list_id);

// The commands' bodies (each answers the page's JSON or its error text).
Reply executor_status(AppState& app);
Reply set_executor_provider(AppState& app, const std::optional<std::string>& provider);
Reply set_executor_labels(AppState& app, const std::vector<int64_t>& label_ids);
Reply set_executor_detail(AppState& app, const std::string& field, const std::string& value);
Reply add_executor_list(AppState& app, const std::string& name);
Reply add_executor(AppState& app, int64_t list_id, const std::string& name);
Reply rename_executor(AppState& app, int64_t executor_id, const std::string& name);
Reply remove_executor(AppState& app, int64_t executor_id, bool new_password);
Reply remove_executor_list(AppState& app, int64_t list_id);
Reply executor_password(AppState& app, int64_t list_id);
Reply new_executor_password(AppState& app, int64_t list_id);
Reply write_executor_lists(AppState& app);
Reply executor_log(AppState& app);
Reply choose_executor_folder(AppState& app, int64_t list_id);
Reply reveal_executor_file(AppState& app, int64_t list_id);

// Stores the chosen folder for the list under the database lock: refused
// when another list's folder is the same folder; the old file is removed
// first; nothing is written when the text is unchanged.
Result<void> set_list_folder(AppState& app, int64_t list_id, const std::string& path);

// Shows the path in the file manager through the desktop layer.
Result<void> reveal_file_in_finder(AppState& app, const std::string& path);

}  // namespace orrimel
