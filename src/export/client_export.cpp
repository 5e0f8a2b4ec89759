/*
 * Gathers one client's record with a series of queries and renders it as JSON. load_client_export
 * commits pending drafts, reads the client, then fills the sessions, general notes, timeline and
 * earlier exports in turn, stopping at the first failure. client_export_json works on the finished
 * ClientExport alone and needs no database. The export log and its stored documents can also be
 * read separately, and the log uses the same reader and JSON writer in both cases.
 */
#include "export/client_export.h"

#include "db/db.h"
#include "db/drafts.h"
#include "db/statement.h"
#include "records/executor_labels.h"
#include "records/record_store.h"
#include "records/sessions.h"

namespace orrimel {
namespace {

// The client's live sessions in start order, id as tie-break. The note
// bodies come in the engine's group_concat order; notes in the bin are left
// out of the text and the title.
constexpr const char* EXPORT_SESSIONS_SQL =
    "SELECT s.id, s.starts_at, s.duration_minutes, s.attendance,\n"
    "(SELECT group_concat(label_id) FROM session_labels WHERE session_id = s.id),\n"
    "coalesce((SELECT group_concat(n.body, char(10) || char(10)) FROM notes n\n"
    "WHERE n.session_id = s.id AND n.deleted_at IS NULL), ''),\n"
    "(SELECT n.title FROM notes n WHERE n.session_id = s.id AND n.deleted_at IS NULL ORDER BY n.id LIMIT 1)\n"
    "FROM sessions s\n"
    "JOIN session_attendees a ON a.session_id = s.id AND a.contact_id = ?1\n"
    "WHERE s.deleted_at IS NULL\n"
    "ORDER BY s.starts_at, s.id";

// The session_id IS NULL test keeps out notes tied to a session. Those arrive through the sessions
// query, so without the test they could appear twice in the record.
constexpr const char* EXPORT_GENERAL_NOTES_SQL =
    "SELECT created_at, title, body FROM notes "
    "WHERE contact_id = ?1 AND session_id IS NULL AND deleted_at IS NULL "
    "ORDER BY created_at, id";

constexpr const char* EXPORT_TIMELINE_SQL =
    "SELECT occurred_at, type, summary, detail FROM timeline "
    "WHERE contact_id = ?1 ORDER BY occurred_at, id";

// The id settles the order of exports logged at the same time, so the later one still comes first.
constexpr const char* EXPORT_ENTRIES_SQL =
    "SELECT id, exported_at, reason, requested_by, recipient FROM exports "
    "WHERE contact_id = ?1 ORDER BY exported_at DESC, id DESC";

constexpr const char* EXPORT_DOCUMENT_SQL = "SELECT html FROM export_documents WHERE export_id = ?1";

// The column numbers follow the SELECT list of EXPORT_SESSIONS_SQL; the two must change together.
ExportSession read_export_session_row(const Statement& row) {
  ExportSession session;
  session.id = row.column_int64(0);
  session.starts_at = row.column_text(1);
  session.duration_minutes = row.column_optional_int64(2);
  session.attendance = row.column_optional_text(3);
  // group_concat gives NULL for a session without labels, and label_ids then stays empty.
  // Otherwise the column is a text such as "3,7" to be parsed.
  if (!row.column_is_null(4)) session.label_ids = parse_concat_ids(row.column_view(4));
  session.note = row.column_text(5);
  // This can be absent while the note text is not: the title comes from one note, the lowest id,
  // and that note may have none.
  session.note_title = row.column_optional_text(6);
  return session;
}

// An absent number becomes null, so an unknown duration stays distinct from 0.
Json optional_integer_json(const std::optional<int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

DbResult<ClientExport> load_client_export(Db& db, int64_t client_id) {
  // Must come before the reads below, or text still held in a draft would be missing from the
  // exported notes.
  if (auto committed = commit_all_drafts(db); !committed) return db_fail(std::move(committed.error()));
  ClientExport record;
  // Read ahead of everything else, so a client that is gone ends the load before any session or
  // note is fetched.
  auto client = load_client_details(db, client_id);
  if (!client) return db_fail(std::move(client.error()));
  record.client = std::move(*client);

  auto sessions = read_rows(db, EXPORT_SESSIONS_SQL, client_id,
                            [&](Statement& row) { record.sessions.push_back(read_export_session_row(row)); });
  if (!sessions) return db_fail(std::move(sessions.error()));
  // A second pass with one attendee query per session, run once the sessions query has delivered
  // all its rows. The exported client is skipped and the rest keep the order they were loaded in.
  for (ExportSession& session : record.sessions) {
    auto attendees = load_session_attendees(db, session.id);
    if (!attendees) return db_fail(std::move(attendees.error()));
    for (PersonRef& person : *attendees) {
      if (person.id != client_id) session.others.push_back(std::move(person));
    }
  }

  auto notes = read_rows(db, EXPORT_GENERAL_NOTES_SQL, client_id, [&](Statement& row) {
    record.other_notes.push_back({row.column_text(0), row.column_optional_text(1), row.column_text(2)});
  });
  if (!notes) return db_fail(std::move(notes.error()));

  auto timeline = read_rows(db, EXPORT_TIMELINE_SQL, client_id, [&](Statement& row) {
    record.timeline.push_back(
        {row.column_text(0), row.column_text(1), row.column_optional_text(2), row.column_optional_text(3)});
  });
  if (!timeline) return db_fail(std::move(timeline.error()));

  auto exports = load_export_entries(db, client_id);
  if (!exports) return db_fail(std::move(exports.error()));
  record.exports = std::move(*exports);
  return record;
}

DbResult<std::vector<ExportEntry>> load_export_entries(Db& db, int64_t client_id) {
  std::vector<ExportEntry> entries;
  auto read = read_rows(db, EXPORT_ENTRIES_SQL, client_id, [&](Statement& row) {
    entries.push_back({row.column_int64(0), row.column_text(1), row.column_text(2), row.column_text(3),
                       row.column_text(4)});
  });
  if (!read) return db_fail(std::move(read.error()));
  return entries;
}

DbResult<std::optional<std::string>> load_export_document(Db& db, int64_t export_id) {
  std::optional<std::string> html;
  bool first = true;
  auto read = read_rows(db, EXPORT_DOCUMENT_SQL, export_id, [&](Statement& row) {
    // The callback runs once per row and only the first row counts. When it never runs, html stays
    // empty, which is how a missing document is told from a stored one.
    if (first) html = row.column_text(0);
    first = false;
  });
  if (!read) return db_fail(std::move(read.error()));
  return html;
}

void write_export_entry(const ExportEntry& entry, Json& out) {
  // Replaces whatever `out` held, so a fresh null Json or a used one both end up with just these
  // members.
  out = Json::object();
  out["id"] = entry.id;
  out["exported_at"] = entry.exported_at;
  out["reason"] = entry.reason;
  out["requested_by"] = entry.requested_by;
  out["recipient"] = entry.recipient;
}

Json client_export_json(const ClientExport& record) {
  Json out = Json::object();
  write_client_details(record.client, out["client"]);

  // Starting from an array makes a client without sessions give [] instead of null. The other
  // lists below do the same.
  Json sessions = Json::array();
  for (const ExportSession& s : record.sessions) {
    Json item = Json::object();
    item["id"] = s.id;
    item["starts_at"] = s.starts_at;
    item["duration_minutes"] = optional_integer_json(s.duration_minutes);
    item["attendance"] = optional_text_json(s.attendance);
    item["label_ids"] = s.label_ids;
    // The list holds only the other attendees, so it is empty for a session the client attended
    // alone.
    write_people(item, "others", s.others);
    item["note_title"] = optional_text_json(s.note_title);
    item["note"] = s.note;
    sessions.push_back(std::move(item));
  }
  out["sessions"] = std::move(sessions);

  Json notes = Json::array();
  for (const ExportNote& n : record.other_notes) {
    Json item = Json::object();
    item["created_at"] = n.created_at;
    item["title"] = optional_text_json(n.title);
    item["body"] = n.body;
    notes.push_back(std::move(item));
  }
  out["other_notes"] = std::move(notes);

  Json timeline = Json::array();
  for (const ExportTimelineEntry& t : record.timeline) {
    Json item = Json::object();
    item["occurred_at"] = t.occurred_at;
    // The key is "kind", although the timeline table calls the column type.
    item["kind"] = t.kind;
    item["summary"] = optional_text_json(t.summary);
    item["detail"] = optional_text_json(t.detail);
    timeline.push_back(std::move(item));
  }
  out["timeline"] = std::move(timeline);

  Json exports = Json::array();
  for (const ExportEntry& e : record.exports) {
    Json item;
    // Shared with other users of ExportEntry, so a logged export has the same shape wherever it is
    // written.
    write_export_entry(e, item);
    exports.push_back(std::move(item));
  }
  out["exports"] = std::move(exports);
  return out;
}

}  // namespace orrimel
