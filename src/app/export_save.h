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
// chosen path, ".<name>.saving-<16 hex>" (recorded in the data folder as a
// working file before it is made, so the next start removes it after a
// kill; created exclusively, never through a link), and renamed over the
// chosen path as the last step inside the log's batch: a failure before the
// rename leaves whatever was at the chosen path as it was. Just before the
// rename an intent record "export-intent-<16 hex>" (the batch id, the digest
// of the copy's bytes, the chosen path) is written to the data folder and
// synced; it is removed once the batch has committed or failed. One that a
// kill left is settled at the next unlock (settle_interrupted_exports), so
// that the log and the chosen path agree: logged and saved, or neither.
//
// The panel: when ".pdf" has to be added to the answer and that names a
// file already there, the panel is shown again at that name, so that it
// asks before that file is replaced.
//
// Fault seam: the steps consult step_fault("export.print", "export.wait",
// "export.protect", "export.record", "export.verify", "export.log",
// "export.intent", "export.rename", "export.commit", "export.intent_done")
// in that order.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"
#include "export/client_export.h"
#include "export/export_form.h"

namespace orrimel {

struct AppState;
class Db;

inline constexpr const char* EXPORT_INTENT_PREFIX = "export-intent-";

// How long the print may take: it fails once 90 s have passed (more than 89
// whole seconds).
inline constexpr std::chrono::milliseconds EXPORT_PRINT_LIMIT{90'000};

// The work of save_export, on the calling (worker) thread, which it blocks
// for the whole save. Answers the new export's entry, nothing when the user
// cancelled the save panel, or the failure text. Refusals of the form come
// before the panel opens; a refusal or a cancelled panel writes nothing.
Result<std::optional<ExportEntry>> export_client_record(AppState& app, int64_t client_id,
                                                        const ExportForm& form);

// Settles every intent record in the data folder that a save left when its
// process ended, on the database just opened (run by unlock before the
// database is placed in the slot, so no save is logging meanwhile): when
// the change log holds the record's batch for `exports`, the record goes;
// otherwise the file at the chosen path goes when its bytes have the
// recorded digest (a file with other bytes is never touched), then the
// record. A record whose chosen folder cannot be opened, or whose batch
// cannot be looked up, stays for the next unlock.
void settle_interrupted_exports(const std::filesystem::path& data_folder, Db& db);

}  // namespace orrimel
