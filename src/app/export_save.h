// Saving an export: the page's rendered document printed from the window to
// a temporary PDF, protected with the form's password beside the place the
// user chose, read back, and moved into place inside the write batch that
// logs the export.
//
// Locks: the database lock is taken only to look at the slot after the
// panel, and for the whole of the log; never while the panel is open, while
// printing or while protecting.
//
// Files: the printed, unprotected file is made in the data folder (0700) as
// "export-in-progress-<ns>.pdf", mode 0600, and removed on every path the
// process survives (a kill leaves it to the next start, which removes every
// such file). The protected copy is written to a new hidden file beside the
// chosen path (created exclusively, never through a link) and renamed over
// the chosen path as the last step inside the log's batch: a failure before
// the rename leaves whatever was at the chosen path as it was.
//
// Fault seam: the steps consult step_fault("export.print", "export.wait",
// "export.protect", "export.verify", "export.log", "export.rename",
// "export.commit") in that order.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/result.h"
#include "export/client_export.h"
#include "export/export_form.h"

namespace orrimel {

struct AppState;

// How long the print may take: it fails once 90 s have passed (more than 89
// whole seconds).
inline constexpr std::chrono::milliseconds EXPORT_PRINT_LIMIT{90'000};

// The work of save_export, on the calling (worker) thread, which it blocks
// for the whole save. Answers the new export's entry, nothing when the user
// cancelled the save panel, or the failure text. Refusals of the form come
// before the panel opens; a refusal or a cancelled panel writes nothing.
Result<std::optional<ExportEntry>> export_client_record(AppState& app, int64_t client_id,
                                                        const ExportForm& form);

}  // namespace orrimel
