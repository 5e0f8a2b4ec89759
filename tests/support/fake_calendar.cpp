/*
 * Answers calendar queries from a state held in memory, giving either its data or the failure it
 * asks for. A test replaces the whole state with set(), and later queries read it under the mutex;
 * events() also narrows it to the requested calendars and time range. fake_calendar_from_json
 * builds such a state from JSON, stopping at the first value it rejects, and leaves handing it to
 * set() to the caller.
 */
#include "support/fake_calendar.h"

#include <stdexcept>

#include "calendar/time_text.h"

namespace orrimel::test {

void FakeCalendarSource::set(FakeCalendarState state) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
}

FakeCalendarState FakeCalendarSource::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FakeCalendarSource::on_events(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

int FakeCalendarSource::status_calls() const {
  std::lock_guard lock(mutex_);
  return status_calls_;
}

int FakeCalendarSource::events_calls() const {
  std::lock_guard lock(mutex_);
  return events_calls_;
}

CalendarSourceResult<CalendarAccess> FakeCalendarSource::status() {
  std::lock_guard lock(mutex_);
  ++status_calls_;
  // The count has already gone up, so a query that fails is counted too.
  if (state_.status_fails) return std::unexpected(CalendarSourceFailure{"timed out", true});
  return state_.access;
}

std::expected<bool, AccessRequestFailure> FakeCalendarSource::request_access() {
  std::lock_guard lock(mutex_);
  return state_.request_answer;
}

CalendarSourceResult<std::vector<SourceCalendar>> FakeCalendarSource::calendars() {
  std::lock_guard lock(mutex_);
  if (state_.calendars_fail) return std::unexpected(CalendarSourceFailure{"listing failed", false});
  return state_.calendars;
}

CalendarSourceResult<std::vector<SourceEvent>> FakeCalendarSource::events(const std::vector<std::string>& calendar_ids,
                                                                          int64_t since, int64_t to) {
  // The hook is copied out and run with the mutex released, because it may call set() or the
  // counters, which lock the same non-recursive mutex. The state is read only afterwards, so a
  // change made by the hook shows in this very answer.
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    ++events_calls_;
    hook = hook_;
  }
  if (hook) hook();
  std::lock_guard lock(mutex_);
  // When both failures are set, the exception wins.
  if (state_.events_throw) throw std::runtime_error("the calendar layer broke");
  if (state_.events_fail) return std::unexpected(CalendarSourceFailure{"timed out", true});
  std::vector<SourceEvent> out;
  for (const FakeEvent& fake : state_.events) {
    bool chosen = false;
    // An empty id list chooses nothing, and an id given twice doesn't repeat its events.
    for (const std::string& id : calendar_ids) chosen = chosen || id == fake.calendar;
    if (!chosen) continue;
    const SourceEvent& e = fake.event;
    // Occurrences that overlap the range, as the calendar service gives them;
    // one without times is always handed on.
    if (e.start_seconds && e.end_seconds &&
        !(*e.start_seconds < static_cast<double>(to) &&
          (*e.end_seconds > static_cast<double>(since) || *e.start_seconds >= static_cast<double>(since)))) {
      // With since = 100 and to = 200, an event from 50 to 100 is dropped because it ends as the
      // range starts, and one from 200 to 250 because the end is exclusive. One from 100 to 100
      // stays: it has no length, but starts inside the range.
      continue;
    }
    out.push_back(e);
  }
  return out;
}

namespace {

// A member of another type counts as missing, not as an error; time_member is stricter.
std::optional<std::string> optional_text(const Json& object, const char* key) {
  if (!object.contains(key) || !object[key].is_string()) return std::nullopt;
  return object[key].get<std::string>();
}

// The two layers keep apart a time that is absent or null (success with an empty optional) and one
// that can't be read (an error).
Result<std::optional<double>> time_member(const Json& object, const char* key) {
  if (!object.contains(key) || object[key].is_null()) return std::optional<double>();
  if (!object[key].is_string()) return fail(std::string(key) + " must be a time text.");
  auto seconds = parse_utc_timestamp(object[key].get<std::string>());
  if (!seconds) return fail(std::string(key) + " isn't a UTC time text.");
  return std::optional<double>(static_cast<double>(*seconds));
}

// An unfamiliar word becomes Unknown, whereas an attendee with no kind arrives here as "person".
ParticipantKind kind_from_text(const std::string& kind) {
  if (kind == "person") return ParticipantKind::Person;
  if (kind == "room") return ParticipantKind::Room;
  if (kind == "resource") return ParticipantKind::Resource;
  if (kind == "group") return ParticipantKind::Group;
  return ParticipantKind::Unknown;
}

}  // namespace

Result<FakeCalendarState> fake_calendar_from_json(const Json& body) {
  if (!body.is_object()) return fail("The body must be a JSON object.");
  // The failure flags and request_answer keep their defaults, as the JSON has no members for them.
  FakeCalendarState state;
  std::string status = body.value("status", std::string("full"));
  if (status == "full") {
    state.access = CalendarAccess::Full;
  } else if (status == "restricted") {
    state.access = CalendarAccess::Restricted;
  } else if (status == "denied") {
    state.access = CalendarAccess::Denied;
  } else {
    return fail("The status must be \"full\", \"restricted\" or \"denied\".");
  }
  for (const Json& c : body.value("calendars", Json::array())) {
    if (!c.is_object()) return fail("Each calendar must be an object.");
    state.calendars.push_back({optional_text(c, "id"), optional_text(c, "title"), optional_text(c, "account")});
  }
  for (const Json& e : body.value("events", Json::array())) {
    if (!e.is_object()) return fail("Each event must be an object.");
    FakeEvent fake;
    fake.calendar = e.value("calendar", std::string());
    SourceEvent& event = fake.event;
    event.external_id = optional_text(e, "event_id");
    auto start = time_member(e, "starts_at");
    if (!start) return fail(start.error());
    auto end = time_member(e, "ends_at");
    if (!end) return fail(end.error());
    // This unwraps only the Result; the optional inside may still be empty, and events() then
    // returns the event whatever the range.
    event.start_seconds = *start;
    event.end_seconds = *end;
    event.all_day = e.value("all_day", false);
    event.cancelled = e.value("cancelled", false);
    event.title = optional_text(e, "title");
    event.location = optional_text(e, "location");
    event.url = optional_text(e, "url");
    event.notes = optional_text(e, "notes");
    for (const Json& a : e.value("attendees", Json::array())) {
      if (!a.is_object()) return fail("Each attendee must be an object.");
      event.attendees.push_back(
          {optional_text(a, "url"), kind_from_text(a.value("kind", std::string("person"))), a.value("is_current_user", false)});
    }
    // event refers into fake, so it must not be used after this move.
    state.events.push_back(std::move(fake));
  }
  return state;
}

}  // namespace orrimel::test
