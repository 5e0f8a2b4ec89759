/*
 * Reads the change_log table back as JSON pages, newest change first, for one client, one session
 * or the whole practice. Each of the three readers picks an SQL condition, and a shared query step
 * turns the rows into HistoryEntry values, deciding on the way whether an entry can be put back.
 * The reader then trims the page, adds details about sessions or people from their present rows,
 * and writes the entries out. A query asks for one row more than the page holds, and that spare
 * row is how the reader knows there is more. To go on, a caller passes the id of the last entry it
 * got as `before`.
 */
#include "records/history.h"

#include <algorithm>
#include <limits>

#include "db/statement.h"
#include "records/client_fields.h"
#include "records/people.h"
#include "records/record_store.h"
#include "records/sessions.h"

namespace orrimel {

// A table belongs to one kind only, since activity() looks up an entry's kind by its table. A
// table listed nowhere here never shows in the activity list. The names are pasted into SQL
// between single quotes, so they must stay plain identifiers.
const std::array<ActivityKind, 8> ACTIVITY_KINDS = {{
    {"clients",
     {"contacts", "contact_emails", "emergency_contacts", "contact_channels", "consents", "contact_labels",
      "timeline"}},
    {"sessions", {"sessions", "session_attendees", "session_labels"}},
    {"notes", {"notes"}},
    {"labels", {"labels"}},
    {"exports", {"exports"}},
    {"executors", {"executor_lists", "executors", "executor_list_log"}},
    {"settings", {"settings", "field_reference"}},
    {"web_form", {"intake_submissions"}},
}};

namespace {

// read_change_row reads these columns by position, so a change of order here must be made there
// too. The text ends in WHERE because paged() appends a condition directly.
constexpr std::string_view CHANGE_COLUMNS =
    "SELECT id, at, table_name, row_id, action, source, fields, before, after, erased FROM change_log WHERE ";

// The member of after (of before when after is NULL), read only from valid JSON.
#define CHANGE_MEMBER(name)                                                                  \
  "(CASE WHEN json_valid(coalesce(after, before)) THEN json_extract(coalesce(after, before), " \
  "'$." name "') END)"

// One branch per kind of entry, each read through the (table_name, row_id)
// index, so that the page never walks the whole log (whose note entries
// are large).
// The member is ?1 only where the text holds its digits (the log writes
// integers in decimal): the cheap test spares parsing most entries.
#define CONTACT_MEMBER_IS_CLIENT \
  "instr(coalesce(after, before), ?1) > 0 AND " CHANGE_MEMBER("contact_id") " = ?1"

// Session entries are found through present attendance and cut down to creation, moves in time,
// and binning or restoring; the quotes inside instr make it match a whole field name in the JSON
// list. Adding an attendee is left out when the same batch created a session, because the
// session's own insert entry already tells it. The subquery skips NULL batch ids because one NULL
// in an IN list turns a non-match into NULL, and the NOT around it would then drop the row.
constexpr std::string_view CLIENT_HISTORY_CONDITION =
    "(?2 IS NULL OR id < ?2) AND id IN ("
    "SELECT id FROM change_log WHERE table_name = 'contacts' AND row_id = ?1"
    " UNION ALL SELECT id FROM change_log WHERE table_name IN ('contact_emails', 'emergency_contacts', "
    "'contact_channels', 'contact_labels', 'consents', 'exports') AND " CONTACT_MEMBER_IS_CLIENT
    " UNION ALL SELECT id FROM change_log WHERE table_name = 'sessions'"
    " AND row_id IN (SELECT session_id FROM session_attendees WHERE contact_id = ?1)"
    " AND (action = 'insert' OR (action = 'update' AND (instr(fields, '\"deleted_at\"') > 0"
    " OR instr(fields, '\"starts_at\"') > 0)))"
    " UNION ALL SELECT id FROM change_log WHERE table_name = 'session_attendees' AND " CONTACT_MEMBER_IS_CLIENT
    " AND NOT (action = 'insert' AND batch_id IN (SELECT batch_id FROM change_log "
    "WHERE table_name = 'sessions' AND action = 'insert' AND batch_id IS NOT NULL)))";

// Unlike the client's list, this keeps all changes of the session row, whatever fields they touch.
// The outer brackets around the OR are needed, or the `before` limit would bind to its first half
// only.
constexpr std::string_view SESSION_HISTORY_CONDITION =
    "(?2 IS NULL OR id < ?2) AND ((table_name = 'sessions' AND row_id = ?1)"
    " OR (table_name IN ('session_attendees', 'session_labels', 'notes') AND " CHANGE_MEMBER("session_id") " = ?1))";

// Appended to a table condition, hence the leading AND; here ?1 is `before`, not a record id. A
// new note with no text is left out: a missing body, a NULL or invalid JSON all become '' through
// coalesce and so count as empty.
constexpr std::string_view ACTIVITY_CONDITION =
    " AND (?1 IS NULL OR id < ?1)"
    " AND NOT (table_name = 'notes' AND action = 'insert' AND coalesce((CASE WHEN json_valid(after) THEN "
    "json_extract(after, '$.body') END), '') = '')"
    " AND NOT (erased = 1 AND source = 'sample')";

// One of these fields among the changed ones is enough. An update of deleted_at alone is not in
// the list, so binning a session does not count as a change to put back.
constexpr std::array<std::string_view, 3> SESSION_PUT_BACK = {"starts_at", "duration_minutes", "attendance"};
constexpr std::array<std::string_view, 3> EMERGENCY_PUT_BACK = {"name", "relationship", "phone"};

// False for an empty list, so an update whose field list could not be parsed is never offered for
// putting back.
bool holds_any(const std::vector<std::string>& fields, auto&& accepted) {
  return std::any_of(fields.begin(), fields.end(), [&](const std::string& f) { return accepted(f); });
}

HistoryEntry read_change_row(const Statement& row) {
  HistoryEntry entry;
  entry.id = row.column_int64(0);
  entry.at = row.column_text(1);
  entry.table = row.column_text(2);
  entry.row_id = row.column_int64(3);
  entry.action = row.column_text(4);
  entry.source = row.column_text(5);
  // Unreadable JSON in one log row does not fail the page: the field list becomes empty, and
  // before or after becomes none.
  entry.fields = parse_json_string_list(row.column_optional_text(6)).value_or(std::vector<std::string>());
  entry.before = parse_json_object(row.column_optional_text(7));
  entry.after = parse_json_object(row.column_optional_text(8));
  entry.erased = row.column_int64(9) == 1;
  // Must come after erased, table, action and fields are set, as it is worked out from them.
  entry.can_put_back = !entry.erased && can_put_back(entry.table, entry.action, entry.fields);
  return entry;
}

// Runs the change-log query: ?1 the record id (or `before` alone for the
// activity list), ?2 `before`; page size + 1 rows.
DbResult<std::vector<HistoryEntry>> query_change_log(Db& db, const std::string& sql,
                                                     std::initializer_list<SqlValue> values) {
  std::vector<HistoryEntry> entries;
  auto st = prepare_bound(db.connection(), sql, values);
  if (!st) return db_fail(std::move(st.error()));
  auto done = for_each_row(*st, [&](Statement& row) { entries.push_back(read_change_row(row)); });
  if (!done) return db_fail(std::move(done.error()));
  return entries;
}

// The descending id order has to match the `id < before` test in the conditions, or pages would
// overlap or skip entries. A page of 100 gives LIMIT 101.
std::string paged(std::string_view condition, int64_t page) {
  return std::string(CHANGE_COLUMNS) + std::string(condition) + " ORDER BY id DESC LIMIT " +
         std::to_string(page + 1);
}

// Success holding none means that the session row no longer exists; a failure means that the query
// itself failed. Callers rely on the difference, because the log can outlive the rows it
// describes.
DbResult<std::optional<SessionRef>> read_session_ref(Db& db, int64_t id) {
  std::optional<SessionRef> ref;
  auto done = read_rows(db, "SELECT id, starts_at, deleted_at IS NOT NULL FROM sessions WHERE id = ?1", id,
                        [&](Statement& row) {
                          ref = SessionRef{row.column_int64(0), row.column_text(1), row.column_int64(2) != 0};
                        });
  if (!done) return db_fail(std::move(done.error()));
  return ref;
}

DbResult<std::optional<ClientRef>> read_client_ref(Db& db, int64_t id) {
  std::optional<ClientRef> ref;
  auto done = read_rows(db, "SELECT id, first_name, last_name, deleted_at IS NOT NULL FROM contacts WHERE id = ?1",
                        id, [&](Statement& row) {
                          ref = ClientRef{row.column_int64(0), row.column_optional_text(1),
                                          row.column_optional_text(2), row.column_int64(3) != 0};
                        });
  if (!done) return db_fail(std::move(done.error()));
  return ref;
}

// The session an entry is about: its own row, or the session_id member.
std::optional<int64_t> entry_session_id(const HistoryEntry& entry) {
  if (entry.table == "sessions") return entry.row_id;
  // The before state is consulted only when there is no after, as with a deletion. An after
  // without an integer session_id gives none, even if before had one.
  return json_integer_member(entry.after ? entry.after : entry.before, "session_id");
}

Json write_history(std::vector<Json> entries, bool more) {
  Json out = Json::object();
  out["entries"] = Json::array();
  for (Json& e : entries) out["entries"].push_back(std::move(e));
  out["more"] = more;
  return out;
}

Json session_ref_json(const std::optional<SessionRef>& ref) {
  if (!ref) return nullptr;
  Json out = Json::object();
  out["id"] = ref->id;
  out["starts_at"] = ref->starts_at;
  out["in_bin"] = ref->in_bin;
  return out;
}

}  // namespace

int64_t history_page_size(std::optional<int64_t> limit) {
  if (!limit) return HISTORY_PAGE_DEFAULT;
  // A limit of 0 or -5 becomes 1 and 1000 becomes 500. The lower bound matters because SQLite
  // takes a negative LIMIT as no limit at all.
  return std::clamp<int64_t>(*limit, 1, HISTORY_PAGE_MAX);
}

// Looks only at the kind of change; read_change_row adds the test for erased entries. For an
// update, one accepted field is enough even when others changed with it, so starts_at together
// with deleted_at passes. Tables not named here give false.
bool can_put_back(std::string_view table, std::string_view action, const std::vector<std::string>& fields) {
  if (table == "notes") {
    return action == "update" && holds_any(fields, [](const std::string& f) { return f == "body"; });
  }
  if (table == "sessions") {
    return action == "update" &&
           holds_any(fields, [](const std::string& f) { return find_constant(SESSION_PUT_BACK, f).has_value(); });
  }
  if (table == "contacts") {
    return action == "update" &&
           holds_any(fields, [](const std::string& f) { return client_field_index(f).has_value(); });
  }
  if (table == "contact_emails") return action == "delete";
  if (table == "emergency_contacts") {
    if (action == "delete") return true;
    return action == "update" &&
           holds_any(fields, [](const std::string& f) { return find_constant(EMERGENCY_PUT_BACK, f).has_value(); });
  }
  return false;
}

std::optional<std::vector<std::string>> parse_json_string_list(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // With these arguments a syntax error comes back as a discarded value instead of an exception.
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const Json& item : parsed) {
    // One wrong item rejects the whole list, so ["name", 1] gives none and not a shortened list;
    // [] is valid and gives an empty list.
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.get<std::string>());
  }
  return list;
}

std::optional<Json> parse_json_object(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);  // members sorted by name
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  // Writing the sorted value out and parsing it again carries the sorted order over into Json,
  // which is a different type.
  return Json::parse(parsed.dump());
}

std::optional<int64_t> json_integer_member(const std::optional<Json>& object, std::string_view name) {
  if (!object || !object->is_object()) return std::nullopt;
  auto found = object->find(std::string(name));
  if (found == object->end()) return std::nullopt;
  // The unsigned case has to be tested first, since is_number_integer is also true for unsigned
  // values. 9223372036854775808, one above the largest int64_t, gives none here instead of turning
  // negative in the cast.
  if (found->is_number_unsigned()) {
    uint64_t v = found->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (found->is_number_integer()) return found->get<int64_t>();
  return std::nullopt;
}

Json write_history_entry(const HistoryEntry& entry) {
  Json out = Json::object();
  out["id"] = entry.id;
  out["at"] = entry.at;
  out["table"] = entry.table;
  out["row_id"] = entry.row_id;
  out["action"] = entry.action;
  out["source"] = entry.source;
  out["fields"] = entry.fields;
  // An absent state is written as null, so the key is present in each entry.
  out["before"] = entry.before ? *entry.before : Json(nullptr);
  out["after"] = entry.after ? *entry.after : Json(nullptr);
  out["erased"] = entry.erased;
  out["can_put_back"] = entry.can_put_back;
  out["session"] = session_ref_json(entry.session);
  return out;
}

DbResult<Json> client_history(Db& db, int64_t client_id, std::optional<int64_t> before,
                              std::optional<int64_t> limit) {
  const int64_t page = history_page_size(limit);
  // An absent `before` arrives as NULL, which switches off the id limit and gives the newest page.
  auto entries = query_change_log(db, paged(CLIENT_HISTORY_CONDITION, page), {client_id, before});
  if (!entries) return db_fail(std::move(entries.error()));
  const bool more = static_cast<int64_t>(entries->size()) > page;
  // The spare row is the oldest one and is dropped here. With a page of 100 and 101 rows, the next
  // request starts below the id of the 100th and finds it again.
  if (more) entries->resize(page);
  std::vector<Json> out;
  for (HistoryEntry& entry : *entries) {
    std::optional<int64_t> session_id;
    // Entries of other tables keep an empty session, which is written as null.
    if (entry.table == "sessions" || entry.table == "session_attendees") session_id = entry_session_id(entry);
    if (session_id) {
      auto ref = read_session_ref(db, *session_id);
      if (!ref) return db_fail(std::move(ref.error()));
      entry.session = std::move(*ref);
    }
    out.push_back(write_history_entry(entry));
  }
  return write_history(std::move(out), more);
}

DbResult<Json> session_history(Db& db, int64_t session_id, std::optional<int64_t> before,
                               std::optional<int64_t> limit) {
  const int64_t page = history_page_size(limit);
  auto entries = query_change_log(db, paged(SESSION_HISTORY_CONDITION, page), {session_id, before});
  if (!entries) return db_fail(std::move(entries.error()));
  const bool more = static_cast<int64_t>(entries->size()) > page;
  if (more) entries->resize(page);
  std::vector<Json> out;
  // The session reference is not filled in here, so each entry's "session" is null; the caller
  // already named the session.
  for (const HistoryEntry& entry : *entries) out.push_back(write_history_entry(entry));
  return write_history(std::move(out), more);
}

DbResult<Json> activity(Db& db, const std::vector<std::string>& kinds, std::optional<int64_t> before,
                        std::optional<int64_t> limit) {
  std::vector<std::string_view> tables;
  for (const ActivityKind& kind : ACTIVITY_KINDS) {
    // An empty list of kinds means all of them. Unknown names match nothing and are passed over
    // without an error.
    bool chosen = kinds.empty() || std::find(kinds.begin(), kinds.end(), kind.kind) != kinds.end();
    if (chosen) tables.insert(tables.end(), kind.tables.begin(), kind.tables.end());
  }
  // Reached only when kinds were given and none of them is known; the answer is an empty page, not
  // the full list.
  if (tables.empty()) return write_history({}, false);
  // The table names come from ACTIVITY_KINDS only. Every kind: the log is
  // read from the newest entry (the unary plus keeps the engine from
  // sorting every entry by the table-name index). Some kinds: their entry
  // ids come from that index, newest first, so that the page does not walk
  // past the entries of the other kinds.
  std::string list;
  for (size_t i = 0; i < tables.size(); ++i) {
    if (i > 0) list += ", ";
    list += "'" + std::string(tables[i]) + "'";
  }
  std::string condition = kinds.empty() ? "+table_name IN (" + list
                                        : "id IN (SELECT id FROM change_log WHERE table_name IN (" + list + ")";
  // Closes the bracket that both forms above leave open: the name list in the first, the subquery
  // in the second. For "notes" alone the result is id IN (SELECT id FROM change_log WHERE
  // table_name IN ('notes')).
  condition += ")" + std::string(ACTIVITY_CONDITION);
  const int64_t page = history_page_size(limit);
  auto entries = query_change_log(db, paged(condition, page), {before});
  if (!entries) return db_fail(std::move(entries.error()));
  const bool more = static_cast<int64_t>(entries->size()) > page;
  if (more) entries->resize(page);
  std::vector<Json> out;
  for (HistoryEntry& entry : *entries) {
    // The fallback is not met while the query is limited to tables from ACTIVITY_KINDS, since each
    // of those has a kind.
    std::string_view kind = "other";
    for (const ActivityKind& k : ACTIVITY_KINDS) {
      if (std::find(k.tables.begin(), k.tables.end(), entry.table) != k.tables.end()) kind = k.kind;
    }
    std::optional<ClientRef> client;
    std::vector<PersonRef> people;
    // An entry with a session gets that session and its attendees, and its client stays empty,
    // even if it also has a contact_id. A note whose session_id is null falls through to the
    // client branch. Reference lookups run once per entry, so their cost grows with the page size.
    if (std::optional<int64_t> session_id = entry_session_id(entry)) {
      auto ref = read_session_ref(db, *session_id);
      if (!ref) return db_fail(std::move(ref.error()));
      entry.session = std::move(*ref);
      auto attendees = load_session_attendees(db, *session_id);
      if (!attendees) return db_fail(std::move(attendees.error()));
      people = std::move(*attendees);
    } else {
      // A contacts row is the client itself, so its id is the row id. Entries with neither id,
      // such as a settings change, end up with no client and no people.
      std::optional<int64_t> client_id = entry.table == "contacts"
                                             ? std::optional<int64_t>(entry.row_id)
                                             : json_integer_member(entry.after ? entry.after : entry.before,
                                                                   "contact_id");
      if (client_id) {
        auto ref = read_client_ref(db, *client_id);
        if (!ref) return db_fail(std::move(ref.error()));
        client = std::move(*ref);
      }
    }
    Json item = write_history_entry(entry);
    item["kind"] = kind;
    write_client_ref(item, client);
    write_people(item, "people", people);
    out.push_back(std::move(item));
  }
  return write_history(std::move(out), more);
}

}  // namespace orrimel
