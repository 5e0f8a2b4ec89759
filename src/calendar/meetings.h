// Matching calendar events to clients and sessions: each meeting's clients
// found by their attendees' addresses, the session linked to its occurrence
// or a nearby one to suggest, and the JSON writers of both.
//
// Only reads the database; the caller holds the database lock. Never asks
// the calendar: everything it needs is in the CalendarEvent records.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "calendar/calendar_read.h"
#include "db/error.h"
#include "records/people.h"

namespace orrimel {

class Db;

// Whether the session s has a live note whose draft (else body) is not blank
// after trimming spaces, tabs, line feeds and carriage returns.
#define ORRIMEL_HAS_NOTE_SQL                                                                       \
  "EXISTS (SELECT 1 FROM notes n LEFT JOIN note_drafts d ON d.note_id = n.id WHERE n.session_id = " \
  "s.id AND n.deleted_at IS NULL AND trim(coalesce(d.body, n.body), ' ' || char(9) || char(10) || " \
  "char(13)) <> '')"

// How far from a meeting's start a suggested session may start.
inline constexpr int64_t SUGGESTION_MINUTES = 30;

struct LinkedSession {
  int64_t id = 0;
  std::string starts_at;
  bool has_note = false;
  bool operator==(const LinkedSession&) const = default;
};

struct Meeting {
  std::string event_id;
  std::string starts_at;
  std::string ends_at;
  std::optional<std::string> title;
  bool cancelled = false;
  std::vector<PersonRef> clients;  // by lower-cased first name, then id
  bool check = false;              // an address belongs to two or more live clients
  std::vector<std::string> unmatched_emails;
  std::optional<LinkedSession> session;
  std::optional<LinkedSession> suggestion;
  std::optional<std::string> call_url;
};

// One meeting per event that is not all-day, in event order. Participants
// that are the current user, rooms or resources, without an address, or one
// of the own addresses take no part; each address is looked up once per
// meeting. Fails with the first database error; no partial list.
DbResult<std::vector<Meeting>> match_meetings(Db& db, const std::vector<CalendarEvent>& events);

Json linked_session_json(const std::optional<LinkedSession>& session);
Json meeting_json(const Meeting& meeting);
void write_meetings(Json& object, std::string_view key, const std::vector<Meeting>& meetings);
void write_linked_session(Json& object, std::string_view key, const std::optional<LinkedSession>& session);

}  // namespace orrimel
