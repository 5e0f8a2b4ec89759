// The refresh of the executors' contact lists.
#pragma once

namespace orrimel {

struct AppState;

enum class RefreshMode { Periodic, Forced };

// Brings the contact-list files up to date with the database. Takes the db
// lock and releases it before the executor writer's lock is taken; never
// holds both. Answers nothing; its problems are kept in executor_writer.
void refresh_executor_lists(AppState& app, RefreshMode mode);

}  // namespace orrimel
