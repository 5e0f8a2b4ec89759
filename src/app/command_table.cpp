/*
 * Builds one command table on the first call, passing it through each add function, and returns
 * that table afterwards.
 */
#include "app/router.h"

namespace orrimel {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    add_core_commands(t);
    add_store_commands(t);
    add_vault_commands(t);
    add_backup_commands(t);
    add_record_commands(t);
    add_export_commands(t);
    add_executor_commands(t);
    return t;
  }();
  return table;
}

}  // namespace orrimel
