/*
 * Turns what a CalendarSource reports into plain records, along two paths: the events of a time
 * range and the calendar list of the settings. Both make their calendar queries inside
 * run_read_guard, sharing the reader count and the marker file in the data folder. The guarded
 * bodies fill local lists, which are moved into the answer only when the guard answers true, so a
 * half-finished read is never handed out. A failing source becomes a problem value in the answer,
 * while times that cannot be used become an error text.
 */
#include "calendar/calendar_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "base/json.h"
#include "base/messages.h"
#include "base/text.h"
#include "calendar/call_links.h"
#include "calendar/emails.h"
#include "calendar/time_text.h"
#include "db/settings.h"
#include "records/history.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

// Rounds to the nearest whole second, halves away from zero; none when the
// value is not a finite time the seconds can hold.
std::optional<int64_t> whole_seconds(double seconds) {
  // NaN needs the finiteness test, since it would pass the comparison. The limit lies below 2^53
  // (about 9.007e15), where a double still holds every whole second exactly and llround cannot
  // overflow.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(std::llround(seconds));
}

}  // namespace

const char* calendar_access_text(CalendarAccess access) {
  switch (access) {
    case CalendarAccess::NotDetermined:
      return "not_determined";
    case CalendarAccess::Restricted:
      return "restricted";
    case CalendarAccess::Denied:
      return "denied";
    case CalendarAccess::Full:
      return "full";
    case CalendarAccess::WriteOnly:
      return "write_only";
  }
  // Reached only for a value outside the enumerators, which then reads as no access.
  return "denied";
}

const char* participant_kind_text(ParticipantKind kind) {
  switch (kind) {
    case ParticipantKind::Person:
      return "person";
    case ParticipantKind::Room:
      return "room";
    case ParticipantKind::Resource:
      return "resource";
    case ParticipantKind::Group:
      return "group";
    case ParticipantKind::Unknown:
      return "unknown";
  }
  return "unknown";
}

const char* calendar_problem_text(CalendarProblem problem) {
  return problem == CalendarProblem::Paused ? "paused" : "failed";
}

DbResult<std::vector<std::string>> read_calendar_ids(Db& db) {
  auto stored = get_setting(db, CALENDAR_IDS_SETTING);
  if (!stored) return db_fail(std::move(stored.error()));
  return parse_json_string_list(*stored).value_or(std::vector<std::string>());
}

DbResult<void> store_calendar_ids(Db& db, const std::vector<std::string>& ids) {
  Json array = Json::array();
  for (const std::string& id : ids) array.push_back(id);
  // With the replace handler, an id with ill-formed UTF-8 is written with replacement characters;
  // the default handler would throw from dump.
  return put_setting(db, ChangeSource::Typed, CALENDAR_IDS_SETTING,
                     array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool calendar_paused(const fs::path& data_folder) {
  std::error_code ec;
  (void)fs::status(data_folder / CALENDAR_PAUSED_MARKER, ec);
  // A missing entry sets ec, and so does any other failure to look it up, so both read as not
  // paused.
  return !ec;
}

bool run_read_guard(std::atomic<uint64_t>& readers, const fs::path& data_folder,
                    const std::function<bool()>& body) {
  const fs::path marker = data_folder / CALENDAR_READING_MARKER;
  // fetch_add answers the count before the addition, so only the reader that finds 0 creates the
  // file. The stream closes at the end of this block, before the body runs. If the process dies
  // inside the body, the removal below never happens and the file stays behind as the trace of it.
  if (readers.fetch_add(1) == 0) {
    std::ofstream created(marker, std::ios::binary | std::ios::trunc);
  }
  bool done = false;
  try {
    done = body();
  } catch (...) {
    // Swallowing the exception here lets the count go down again; if it escaped, readers would
    // never return to 0 and the marker would not be removed.
    done = false;
  }
  if (readers.fetch_sub(1) == 1) {
    std::error_code ec;
    fs::remove(marker, ec);
  }
  if (!done) std::fputs(READ_PANIC_LINE, stderr);
  return done;
}

EventParticipant read_participant(const SourceParticipant& participant) {
  return {participant.url.value_or(std::string()), participant_kind_text(participant.kind),
          participant.is_current_user};
}

std::optional<CalendarEvent> read_source_event(const SourceEvent& event) {
  if (!event.external_id || !event.start_seconds || !event.end_seconds) return std::nullopt;
  std::optional<int64_t> start = whole_seconds(*event.start_seconds);
  std::optional<int64_t> end = whole_seconds(*event.end_seconds);
  if (!start || !end) return std::nullopt;
  CalendarEvent record;
  // Nothing is merged: an organizer who is also among the attendees appears twice.
  for (const SourceParticipant& attendee : event.attendees) record.participants.push_back(read_participant(attendee));
  if (event.organizer) record.participants.push_back(read_participant(*event.organizer));
  record.call_url = find_call_url(event.location, event.url, event.notes);
  record.event_id = *event.external_id;
  record.starts_at = format_utc_timestamp(*start);
  record.ends_at = format_utc_timestamp(*end);
  std::string title = event.title.value_or(std::string());
  // Only the blank test uses the trimmed text; a title that passes is kept with its outer white
  // space.
  if (!trim_white_space(title).empty()) record.title = std::move(title);
  record.all_day = event.all_day;
  record.cancelled = event.cancelled;
  return record;
}

void sort_events_by_start(std::vector<CalendarEvent>& events) {
  std::stable_sort(events.begin(), events.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
    return time_text_less(a.starts_at, b.starts_at);
  });
}

Result<CalendarRead> read_chosen_calendars(CalendarSource& source, std::atomic<uint64_t>& readers,
                                           const fs::path& data_folder, const std::vector<std::string>& chosen_ids,
                                           std::string_view since, std::string_view to) {
  CalendarRead read;
  // A status that could not be asked in time is a failure of this read: it
  // goes through the guard and answers "failed" without asking again.
  auto first = source.status();
  // A status that failed is entered as Full so that the early return below does not take it for
  // missing access. With no chosen calendars the read still ends there, without a problem and
  // without touching the marker.
  read.status = first ? *first : CalendarAccess::Full;
  if (read.status != CalendarAccess::Full || chosen_ids.empty()) return read;
  if (calendar_paused(data_folder)) {
    read.problem = CalendarProblem::Paused;
    return read;
  }
  // Stays true whenever the guard succeeds, even with no events found; only the failure path below
  // takes it back.
  read.reading = true;
  bool bad_times = false;
  std::vector<CalendarEvent> events;
  bool done = run_read_guard(readers, data_folder, [&]() -> bool {
    if (!first) return false;
    auto again = source.status();
    if (!again) return false;
    // Access can change between the two questions. Losing it is not a failure: the read ends with
    // no events, and the first status stays in the answer.
    if (*again != CalendarAccess::Full) return true;
    std::optional<int64_t> from_seconds = parse_utc_timestamp(since);
    std::optional<int64_t> to_seconds = parse_utc_timestamp(to);
    // Equal times are refused too. The body answers true here because unusable times are no
    // calendar failure, and answering false would make the guard print its line; the flag carries
    // the error out instead.
    if (!from_seconds || !to_seconds || *from_seconds >= *to_seconds) {
      bad_times = true;
      return true;
    }
    auto calendars = source.calendars();
    if (!calendars) return false;
    std::vector<std::string> kept;
    for (const SourceCalendar& calendar : *calendars) {
      // Keeps the chosen ids that the source still lists, in the source's order, so an id chosen
      // for a calendar that is gone drops out.
      if (calendar.id && std::find(chosen_ids.begin(), chosen_ids.end(), *calendar.id) != chosen_ids.end()) {
        kept.push_back(*calendar.id);
      }
    }
    // None of the chosen calendars is listed any more: an empty answer, and the source is not
    // asked for events.
    if (kept.empty()) return true;
    auto found = source.events(kept, *from_seconds, *to_seconds);
    if (!found) return false;
    for (const SourceEvent& event : *found) {
      // An event without a usable id or times is left out by itself; the rest of the range is
      // still read.
      if (auto record = read_source_event(event)) events.push_back(std::move(*record));
    }
    sort_events_by_start(events);
    return true;
  });
  if (bad_times) return fail(translate("calendar.badTimes"));
  if (!done) {
    read.reading = false;
    read.problem = CalendarProblem::Failed;
    return read;
  }
  read.events = std::move(events);
  return read;
}

std::optional<CalendarInfo> read_calendar_info(const SourceCalendar& calendar) {
  if (!calendar.id) return std::nullopt;
  return CalendarInfo{*calendar.id, calendar.title.value_or(std::string()), calendar.account};
}

void sort_calendars(std::vector<CalendarInfo>& calendars) {
  struct Keyed {
    std::string account;
    std::string title;
    CalendarInfo info;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(calendars.size());
  for (CalendarInfo& info : calendars) {
    // The members of a braced list are initialized from left to right, so both sort keys are taken
    // from info before it is moved away. Keeping the keys beside the record also lower-cases each
    // title once, not at each comparison.
    keyed.push_back({info.account.value_or(std::string()), unicode_lower(info.title), std::move(info)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Accounts compare with letter case, so "Work" comes before "home", and calendars without an
    // account come first. Titles compare lower-cased, so "alpha" comes before "Beta".
    if (a.account != b.account) return a.account < b.account;
    return a.title < b.title;
  });
  calendars.clear();
  for (Keyed& k : keyed) calendars.push_back(std::move(k.info));
}

CalendarListing list_calendars(CalendarSource& source, std::atomic<uint64_t>& readers,
                               const fs::path& data_folder) {
  CalendarListing listing;
  bool status_failed = false;
  // The pause skips the guard and the calendar list, but the status is still asked further down.
  if (calendar_paused(data_folder)) {
    listing.problem = CalendarProblem::Paused;
  } else {
    std::vector<CalendarInfo> calendars;
    bool done = run_read_guard(readers, data_folder, [&]() -> bool {
      auto status = source.status();
      if (!status) {
        // Remembered outside the body so that the source is not asked a second time after it has
        // just failed to answer.
        status_failed = true;
        return false;
      }
      // Missing access is a normal outcome: the list stays empty with no problem, and the status
      // tells the reason.
      if (*status != CalendarAccess::Full) return true;
      auto found = source.calendars();
      if (!found) return false;
      for (const SourceCalendar& calendar : *found) {
        if (auto info = read_calendar_info(calendar)) calendars.push_back(std::move(*info));
      }
      sort_calendars(calendars);
      return true;
    });
    if (done) {
      listing.calendars = std::move(calendars);
    } else {
      listing.problem = CalendarProblem::Failed;
    }
  }
  // The status once more, unless it just could not be asked in time; one
  // that cannot be asked now fails the listing too.
  auto status = status_failed ? CalendarSourceResult<CalendarAccess>(std::unexpected(CalendarSourceFailure{}))
                              : source.status();
  if (status) {
    listing.status = *status;
  } else {
    listing.status = CalendarAccess::Full;
    // A list that was read successfully is dropped as well, since the status that should go with
    // it is unknown.
    listing.calendars.clear();
    // Paused is kept as the problem even when the status fails. After status_failed the guard has
    // already printed the line, so it is printed here only when this last question is what failed.
    if (listing.problem != CalendarProblem::Paused) {
      if (!status_failed) std::fputs(READ_PANIC_LINE, stderr);
      listing.problem = CalendarProblem::Failed;
    }
  }
  return listing;
}

// The chosen ids go out as given, not cut down to the listed calendars, so they can name calendars
// that are absent from the list. Absent accounts and problems are written as null, which keeps the
// keys the same in every answer.
Json calendar_settings_json(const CalendarListing& listing, const std::vector<std::string>& chosen,
                            const std::vector<std::string>& own_emails) {
  Json out = Json::object();
  out["status"] = calendar_access_text(listing.status);
  Json calendars = Json::array();
  for (const CalendarInfo& info : listing.calendars) {
    Json entry = Json::object();
    entry["id"] = info.id;
    entry["title"] = info.title;
    entry["account"] = info.account ? Json(*info.account) : Json(nullptr);
    calendars.push_back(std::move(entry));
  }
  out["calendars"] = std::move(calendars);
  out["chosen"] = chosen;
  out["own_emails"] = own_emails;
  out["problem"] = listing.problem ? Json(calendar_problem_text(*listing.problem)) : Json(nullptr);
  return out;
}

}  // namespace orrimel
