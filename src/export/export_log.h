// The log of saved exports: one `exports` row and, when the document has
// content, one `export_documents` row, written in one write batch.
//
// The caller holds the database lock for the whole call.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "export/client_export.h"
#include "export/export_form.h"

namespace orrimel {

class Db;

// The last step inside the log's batch, after the rows are inserted and
// before the batch is sealed and committed, given the batch's id (which the
// change log records with the new rows); its failure text rolls the whole
// batch back and is the log's failure.
using BeforeLogCommit = std::function<Result<void>(const std::string& batch_id)>;

// Writes the log of one export of a live client, in one write batch with the
// change source "typed" ("sample" while the sample flag is set):
//  1. the form's texts checked again (export_log_texts_refusal);
//  2. the client must be live, else "db.clientGone";
//  3. the exports row: the client, the three trimmed texts, include_notes
//     and show_names as 1 or 0, sessions; exported_at takes its default;
//  4. the export_documents row with the document exactly as sent, when it
//     has content;
//  5. `before_commit` (may be empty);
//  6. seal and commit (consulting step_fault("export.commit") first).
// Any failure rolls the batch back and answers its text. On success answers
// the new export's entry as load_export_entries lists it.
Result<ExportEntry> write_export_log(Db& db, int64_t client_id, const ExportForm& form,
                                     const BeforeLogCommit& before_commit);

}  // namespace orrimel
