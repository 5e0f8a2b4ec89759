/*
 * Turns calendar events into meetings that know their clients and their session, and writes them
 * as JSON. For each event that is not all-day, attendee addresses are normalised, freed of the
 * user's own ones and looked up in a table of client addresses loaded once per call. The event id
 * and start then find the linked session; failing that, the matched clients are used to look for a
 * nearby unlinked session to suggest. The two session statements are prepared once and bound again
 * for each event that needs them. The finished list is ordered by start text.
 */
#include "calendar/meetings.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "calendar/emails.h"
#include "db/statement.h"
#include "records/record_store.h"

namespace orrimel {

namespace {

// Every live client's addresses as the lookup compares them (the engine's
// lower and trim), read once per matching: the same rows, in the same order,
// as looking each address up with "WHERE lower(trim(e.email)) = ?1", without
// a scan of the addresses for every attendee.
constexpr std::string_view CLIENT_EMAILS_SQL =
    "SELECT lower(trim(e.email)), c.id, c.first_name, c.last_name FROM contact_emails e JOIN contacts c ON "
    "c.id = e.contact_id AND c.deleted_at IS NULL ORDER BY c.id";

using ClientsByEmail = std::unordered_map<std::string, std::vector<PersonRef>>;

// Rows are grouped under their address, so two clients sharing one end up in the same vector, in
// id order. A client whose record holds the same address twice appears there twice; match_meetings
// evens that out by id.
DbResult<ClientsByEmail> load_clients_by_email(Db& db) {
  ClientsByEmail clients;
  auto st = Statement::prepare(db.connection(), CLIENT_EMAILS_SQL);
  if (!st) return db_fail(std::move(st.error()));
  auto done = for_each_row(*st, [&](Statement& row) {
    // A NULL address has no text to serve as a key and can match no attendee.
    if (row.column_is_null(0)) return;
    clients[row.column_text(0)].push_back(
        PersonRef{row.column_int64(1), row.column_optional_text(2), row.column_optional_text(3)});
  });
  if (!done) return db_fail(std::move(done.error()));
  return clients;
}

// The join leaves out binned sessions, so a meeting whose linked session was binned counts as
// unlinked and may get a suggestion.
constexpr std::string_view LINKED_SESSION_SQL =
    "SELECT s.id, s.starts_at, " ORRIMEL_HAS_NOTE_SQL
    " FROM session_calendar_links l JOIN sessions s ON s.id = l.session_id AND s.deleted_at IS NULL "
    "WHERE l.event_id = ?1 AND l.occurrence_start = ?2";

// The meeting's client ids are bound as one JSON array (?3), so the
// statement stays a constant.
constexpr std::string_view SUGGESTION_SQL =
    "SELECT s.id, s.starts_at, " ORRIMEL_HAS_NOTE_SQL
    " FROM sessions s WHERE s.deleted_at IS NULL AND abs(strftime('%s', s.starts_at) - strftime('%s', ?1)) <= ?2 "
    "* 60 AND s.id IN (SELECT session_id FROM session_attendees WHERE contact_id IN (SELECT value FROM "
    "json_each(?3))) AND s.id NOT IN (SELECT session_id FROM session_calendar_links) ORDER BY "
    "abs(strftime('%s', s.starts_at) - strftime('%s', ?1)), s.id LIMIT 1";

// Serves both statements above, which is why their column lists must stay in the same order: id,
// start, has-note. The row is copied out before the reset, and the reset leaves the statement
// ready to be bound for the next meeting. No row is an empty result, not an error.
DbResult<std::optional<LinkedSession>> first_linked_session(Statement& statement) {
  auto row = statement.step();
  if (!row) return db_fail(std::move(row.error()));
  std::optional<LinkedSession> found;
  if (*row) found = LinkedSession{statement.column_int64(0), statement.column_text(1), statement.column_int64(2) != 0};
  statement.reset();
  return found;
}

}  // namespace

DbResult<std::vector<Meeting>> match_meetings(Db& db, const std::vector<CalendarEvent>& events) {
  auto own = read_own_emails(db);
  if (!own) return db_fail(std::move(own.error()));
  // The stored addresses went through the same normaliser as the attendees' below, so plain text
  // equality is enough.
  const std::set<std::string> own_set(own->begin(), own->end());
  std::optional<ClientsByEmail> clients_by_email;  // read at the first address
  auto linked = Statement::prepare(db.connection(), LINKED_SESSION_SQL);
  if (!linked) return db_fail(std::move(linked.error()));
  std::optional<Statement> suggest;

  std::vector<Meeting> meetings;
  for (const CalendarEvent& event : events) {
    if (event.all_day) continue;
    Meeting meeting;
    // Keyed by client id, so a client invited under two addresses is listed once.
    std::map<int64_t, PersonRef> clients;
    std::set<std::string> seen;
    for (const EventParticipant& participant : event.participants) {
      if (participant.is_current_user || participant.kind == "room" || participant.kind == "resource") continue;
      std::optional<std::string> email = email_from_text(participant.url);
      // The order of the tests counts: insert runs last and answers false for an address already
      // met. Someone invited twice is therefore looked up once and cannot appear twice among the
      // unmatched addresses.
      if (!email || own_set.contains(*email) || !seen.insert(*email).second) continue;
      // Loading waits for the first address that needs a lookup, so events without outside
      // attendees cost no read of the client addresses.
      if (!clients_by_email) {
        auto loaded = load_clients_by_email(db);
        if (!loaded) return db_fail(std::move(loaded.error()));
        clients_by_email = std::move(*loaded);
      }
      // Counts distinct clients, not rows. If client 4 has the address twice there is one holder
      // and nothing to check; if clients 4 and 9 both have it, both are added to the meeting and
      // check is set.
      std::set<int64_t> holders;
      if (auto found = clients_by_email->find(*email); found != clients_by_email->end()) {
        for (const PersonRef& person : found->second) {
          holders.insert(person.id);
          clients.emplace(person.id, person);
        }
      }
      if (holders.empty()) meeting.unmatched_emails.push_back(*email);
      if (holders.size() > 1) meeting.check = true;
    }

    linked->bind_all({event.event_id, event.starts_at});
    auto session = first_linked_session(*linked);
    if (!session) return db_fail(std::move(session.error()));
    meeting.session = std::move(*session);

    // A suggestion needs at least one matched client and is not sought when a live session is
    // already linked.
    if (!meeting.session && !clients.empty()) {
      Json ids = Json::array();
      for (const auto& [id, person] : clients) ids.push_back(id);  // ascending
      if (!suggest) {
        auto prepared = Statement::prepare(db.connection(), SUGGESTION_SQL);
        if (!prepared) return db_fail(std::move(prepared.error()));
        suggest.emplace(std::move(*prepared));
      }
      std::string id_list = ids.dump();
      // The ids arrive as a text such as "[4,9]", which json_each unpacks. With 30 minutes the
      // window is 1800 seconds either way, ends included: a 10:00 meeting accepts starts from
      // 09:30 to 10:30. The nearest start wins, and of two equally near the lower id.
      suggest->bind_all({event.starts_at, SUGGESTION_MINUTES, id_list});
      auto suggestion = first_linked_session(*suggest);
      if (!suggestion) return db_fail(std::move(suggestion.error()));
      meeting.suggestion = std::move(*suggestion);
    }

    // Holds the lower-cased first name beside the person, so it is worked out once per client and
    // not again at each comparison.
    struct Keyed {
      std::string first;
      PersonRef person;
    };
    std::vector<Keyed> keyed;
    // A client without a first name gets an empty key and sorts before the named ones.
    for (auto& [id, person] : clients) keyed.push_back({unicode_lower(person.first_name.value_or("")), person});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.first != b.first) return a.first < b.first;
      return a.person.id < b.person.id;
    });
    for (Keyed& k : keyed) meeting.clients.push_back(std::move(k.person));

    meeting.event_id = event.event_id;
    meeting.starts_at = event.starts_at;
    meeting.ends_at = event.ends_at;
    meeting.title = event.title;
    meeting.cancelled = event.cancelled;
    meeting.call_url = event.call_url;
    meetings.push_back(std::move(meeting));
  }
  // Starts are compared as texts, which matches time order for the fixed UTC form. Meetings with
  // the same start keep the order of their events.
  std::stable_sort(meetings.begin(), meetings.end(),
                   [](const Meeting& a, const Meeting& b) { return a.starts_at < b.starts_at; });
  return meetings;
}

Json linked_session_json(const std::optional<LinkedSession>& session) {
  if (!session) return nullptr;
  Json out = Json::object();
  out["id"] = session->id;
  out["starts_at"] = session->starts_at;
  out["has_note"] = session->has_note;
  return out;
}

// The key is written even without a session, with null as its value, so a reader can tell "no
// session" without testing for a missing key.
void write_linked_session(Json& object, std::string_view key, const std::optional<LinkedSession>& session) {
  object[std::string(key)] = linked_session_json(session);
}

Json meeting_json(const Meeting& meeting) {
  Json out = Json::object();
  out["event_id"] = meeting.event_id;
  out["starts_at"] = meeting.starts_at;
  out["ends_at"] = meeting.ends_at;
  out["title"] = optional_text_json(meeting.title);
  out["cancelled"] = meeting.cancelled;
  write_people(out, "clients", meeting.clients);
  out["check"] = meeting.check;
  out["unmatched_emails"] = meeting.unmatched_emails;
  write_linked_session(out, "session", meeting.session);
  write_linked_session(out, "suggestion", meeting.suggestion);
  out["call_url"] = optional_text_json(meeting.call_url);
  return out;
}

// No meetings gives an empty array, not null.
void write_meetings(Json& object, std::string_view key, const std::vector<Meeting>& meetings) {
  Json array = Json::array();
  for (const Meeting& meeting : meetings) array.push_back(meeting_json(meeting));
  object[std::string(key)] = std::move(array);
}

}  // namespace orrimel
