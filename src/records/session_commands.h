// The commands of sessions, notes, search, history, the bin, the retention
// review and the sample data; added by add_record_commands.
#pragma once
#include "app/router.h"

namespace orrimel {

void add_session_commands(CommandTable& table);

}  // namespace orrimel
