// Reading the chosen calendars: the access status as text, the chosen
// calendar ids, the pause marker, the read guard with its crash marker, the
// events of one range as plain records, and the calendar list of the
// settings.
//
// Nothing here takes the database lock: the functions over a Db run with the
// caller holding it, and the functions over a CalendarSource run without it
// (a calendar call never holds the database lock).
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "db/error.h"
#include "platform/calendar_source.h"

namespace orrimel {

class Db;

inline constexpr const char* CALENDAR_IDS_SETTING = "calendar_ids";
inline constexpr const char* CALENDAR_READING_MARKER = "calendar-reading";
inline constexpr const char* CALENDAR_PAUSED_MARKER = "calendar-paused";
inline constexpr const char* READ_PANIC_LINE = "calendar: reading the calendar panicked; Today shows no meetings\n";

// "not_determined", "restricted", "denied", "full" or "write_only".
const char* calendar_access_text(CalendarAccess access);
// "person", "room", "resource", "group" or "unknown".
const char* participant_kind_text(ParticipantKind kind);

// Why no meetings were read although the calendar is set up.
enum class CalendarProblem { Paused, Failed };
// "paused" or "failed".
const char* calendar_problem_text(CalendarProblem problem);

struct EventParticipant {
  std::string url;  // empty when the participant has none
  std::string kind;
  bool is_current_user = false;
  bool operator==(const EventParticipant&) const = default;
};

struct CalendarEvent {
  std::string event_id;
  std::string starts_at;  // UTC time text
  std::string ends_at;
  std::vector<EventParticipant> participants;  // attendees, then the organizer
  std::optional<std::string> title;            // none when blank
  std::optional<std::string> call_url;
  bool all_day = false;
  bool cancelled = false;
};

struct CalendarRead {
  CalendarAccess status = CalendarAccess::NotDetermined;
  bool reading = false;
  std::optional<CalendarProblem> problem;
  std::vector<CalendarEvent> events;  // by starts_at
};

// The stored calendar_ids as given (order and duplicates kept); a missing
// key or a value that is not a JSON list of texts gives the empty list.
DbResult<std::vector<std::string>> read_calendar_ids(Db& db);
// set_calendars: the ids as a JSON array text under calendar_ids.
DbResult<void> store_calendar_ids(Db& db, const std::vector<std::string>& ids);

// True when an entry named calendar-paused (of any kind) exists.
bool calendar_paused(const std::filesystem::path& data_folder);

// The read guard. Runs `body` with the crash marker set: the first of the
// readers counted in `readers` writes an empty calendar-reading file, the
// last one out removes it (errors in both ignored). A body that answers
// false, or throws anything, counts as a caught failure: after the marker
// is handled the fixed line goes to standard error and the guard answers
// false. Any thread; several guards may run at once.
bool run_read_guard(std::atomic<uint64_t>& readers, const std::filesystem::path& data_folder,
                    const std::function<bool()>& body);

// One source event as a record; none when it has no id, start or end (or a
// time outside what the seconds can hold).
std::optional<CalendarEvent> read_source_event(const SourceEvent& event);
EventParticipant read_participant(const SourceParticipant& participant);
// A stable sort by starts_at, byte by byte.
void sort_events_by_start(std::vector<CalendarEvent>& events);

// What read_calendar_events does once the chosen ids are read (the caller
// held the database lock for that and released it). Fails only with
// "calendar.badTimes", when a read is attempted and since or to does not
// parse or since is not before to. A status that cannot be asked within the
// source's time limit counts as a failure caught by the guard: the answer
// is {"full", reading false, problem "failed"}.
Result<CalendarRead> read_chosen_calendars(CalendarSource& source, std::atomic<uint64_t>& readers,
                                           const std::filesystem::path& data_folder,
                                           const std::vector<std::string>& chosen_ids, std::string_view since,
                                           std::string_view to);

struct CalendarInfo {
  std::string id;
  std::string title;
  std::optional<std::string> account;
  bool operator==(const CalendarInfo&) const = default;
};

// None for a calendar without an identifier.
std::optional<CalendarInfo> read_calendar_info(const SourceCalendar& calendar);
// Stable: by the account (none as the empty text) byte by byte, then by the
// title lower-cased with full Unicode rules.
void sort_calendars(std::vector<CalendarInfo>& calendars);

struct CalendarListing {
  CalendarAccess status = CalendarAccess::NotDetermined;
  std::vector<CalendarInfo> calendars;
  std::optional<CalendarProblem> problem;
};

// The settings' calendar list: paused gives no list and problem "paused";
// otherwise the listing runs inside the read guard (a caught failure gives
// no list and problem "failed"); the status is asked once more at the end.
// A status that cannot be asked in time gives status "full", no list and
// problem "failed", and is not asked twice.
CalendarListing list_calendars(CalendarSource& source, std::atomic<uint64_t>& readers,
                               const std::filesystem::path& data_folder);

// The answer of calendar_settings, connect_calendar and resume_calendar:
// {status, calendars [{id, title, account}], chosen, own_emails, problem}.
Json calendar_settings_json(const CalendarListing& listing, const std::vector<std::string>& chosen,
                            const std::vector<std::string>& own_emails);

}  // namespace orrimel
