// The command table: every command the page can call, by name. Each area's
// file (src/commands/<area>.cpp) adds its own commands with add() (router.h);
// `grep -rn '"name"' src/commands` finds the handler of any command.
#pragma once
#include "app/router.h"

namespace orrimel {

// The table of every built command, made once.
const CommandTable& command_table();

// dispatch_command_in over command_table(): true when the name is a known
// command (the call is then answered, now or later); false when unknown (the
// shell answers "Command {name} not found").
bool dispatch_command(AppState& app, Call call);

void add_core_commands(CommandTable& table);     // lock, app_info, locale
void add_store_commands(CommandTable& table);    // overview, auto-lock minutes, sample data
void add_vault_commands(CommandTable& table);    // unlock, recovery key
void add_backup_commands(CommandTable& table);   // backups, status, key change, restore
void add_client_commands(CommandTable& table);   // clients, contacts, field reference, defaults
void add_label_commands(CommandTable& table);    // labels
void add_session_commands(CommandTable& table);  // sessions
void add_note_commands(CommandTable& table);     // session notes, general notes, search
void add_history_commands(CommandTable& table);  // history, put back
void add_bin_commands(CommandTable& table);      // bin, erasure, retention review
void add_calendar_commands(CommandTable& table); // today, meetings, calendar settings, notes for a meeting
void add_executor_commands(CommandTable& table); // executors' lists, passwords, folders
void add_export_commands(CommandTable& table);   // client export, export log, save_export

}  // namespace orrimel
