// The reading side of a client-record export: everything the export
// document shows about one client, the log of earlier exports and their
// stored documents.
//
// Every function takes the open Db; the caller holds the database lock for
// the whole call. Only load_client_export writes (it commits pending note
// drafts first, each in its own write batch).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/error.h"
#include "records/clients.h"
#include "records/people.h"

namespace orrimel {

class Db;

// One logged export, as the export history lists it.
struct ExportEntry {
  int64_t id = 0;
  std::string exported_at;
  std::string reason;
  std::string requested_by;
  std::string recipient;
  bool operator==(const ExportEntry&) const = default;
};

// One live session the client attends.
struct ExportSession {
  int64_t id = 0;
  std::string starts_at;
  std::optional<int64_t> duration_minutes;
  std::optional<std::string> attendance;
  std::vector<int64_t> label_ids;
  // Every attendee but the exported client (clients in the bin included),
  // by lower-cased first name, then id.
  std::vector<PersonRef> others;
  // The title of the session's live note with the lowest id.
  std::optional<std::string> note_title;
  // The bodies of the session's live notes joined by two line feeds; ""
  // when it has none.
  std::string note;
};

// One live general note of the client.
struct ExportNote {
  std::string created_at;
  std::optional<std::string> title;
  std::string body;
};

// One imported timeline row of the client.
struct ExportTimelineEntry {
  std::string occurred_at;
  std::string kind;
  std::optional<std::string> summary;
  std::optional<std::string> detail;
};

struct ClientExport {
  ClientDetails client;
  std::vector<ExportSession> sessions;         // oldest first
  std::vector<ExportNote> other_notes;         // oldest first
  std::vector<ExportTimelineEntry> timeline;   // oldest first
  std::vector<ExportEntry> exports;            // newest first
};

// Commits every pending note draft, then reads the whole export record of a
// live client. A missing or binned client fails with "db.clientGoneBin";
// the first failure ends it (drafts committed before it stay committed).
DbResult<ClientExport> load_client_export(Db& db, int64_t client_id);

// The client's logged exports, newest first (exported_at, then id).
DbResult<std::vector<ExportEntry>> load_export_entries(Db& db, int64_t client_id);

// The stored document of one export; none when the export has no stored
// copy or does not exist.
DbResult<std::optional<std::string>> load_export_document(Db& db, int64_t export_id);

// Writes one ExportEntry into `out` as the object {id, exported_at, reason,
// requested_by, recipient}, members in that order.
void write_export_entry(const ExportEntry& entry, Json& out);

// The ClientExport as one JSON object: client, sessions, other_notes,
// timeline, exports, in that order.
Json client_export_json(const ClientExport& record);

}  // namespace orrimel
