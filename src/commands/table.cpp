/*
 * Builds the single command table on first use, letting each area add its own handlers, and sends
 * calls through it.
 */
#include "commands/table.h"

namespace orrimel {

const CommandTable& command_table() {
  // C++ initialises a local static once, even when several threads arrive together.
  static const CommandTable table = [] {
    CommandTable t;
    add_core_commands(t);
    add_store_commands(t);
    add_vault_commands(t);
    add_backup_commands(t);
    add_client_commands(t);
    add_label_commands(t);
    add_session_commands(t);
    add_note_commands(t);
    add_history_commands(t);
    add_bin_commands(t);
    add_calendar_commands(t);
    add_export_commands(t);
    add_executor_commands(t);
    return t;
  }();
  return table;
}

bool dispatch_command(AppState& app, Call call) {
  return dispatch_command_in(command_table(), app, std::move(call));
}

}  // namespace orrimel
