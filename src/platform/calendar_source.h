// The user's calendars, read only: the access status, the access request,
// the event calendars and the event occurrences of a time range.
//
// Every call may run on any thread and several may run at once; each call
// opens what it needs and releases it before it returns, so nothing read
// outlives the call. Every call that asks the calendar service is bounded
// by the source's time limit: when the limit passes, the call is cancelled
// and answers a failure (no thread is left waiting behind it).
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace orrimel {

// The application's access to events.
enum class CalendarAccess { NotDetermined, Restricted, Denied, Full, WriteOnly };

enum class ParticipantKind { Person, Room, Resource, Group, Unknown };

struct SourceCalendar {
  std::optional<std::string> id;       // the calendar's own identifier
  std::optional<std::string> title;    // its display name
  std::optional<std::string> account;  // the display name of the account it belongs to
};

struct SourceParticipant {
  std::optional<std::string> url;  // usually "mailto:" and an address
  ParticipantKind kind = ParticipantKind::Unknown;
  bool is_current_user = false;
};

// One occurrence of an event. Every occurrence of a repeating event shares
// its external id.
struct SourceEvent {
  std::optional<std::string> external_id;
  std::optional<double> start_seconds;  // since 1970-01-01T00:00:00Z
  std::optional<double> end_seconds;
  std::vector<SourceParticipant> attendees;  // in the calendar's order
  std::optional<SourceParticipant> organizer;
  std::optional<std::string> title;
  std::optional<std::string> location;
  std::optional<std::string> url;
  std::optional<std::string> notes;
  bool all_day = false;
  bool cancelled = false;
};

// A call that could not be completed: the service failed, or the time limit
// passed. The text is for diagnostics only.
struct CalendarSourceFailure {
  std::string text;
  bool timed_out = false;
};

template <typename T>
using CalendarSourceResult = std::expected<T, CalendarSourceFailure>;

// The outcome of an access request that got no answer: `text` is the
// system's refusal, or none when the request ended without any answer.
struct AccessRequestFailure {
  std::optional<std::string> text;
};

class CalendarSource {
 public:
  virtual ~CalendarSource() = default;

  // The access status now. Fails only when the service could not be asked
  // within the time limit.
  virtual CalendarSourceResult<CalendarAccess> status() = 0;

  // Asks for access: whether it was granted, or why the request failed.
  // May wait for the user.
  virtual std::expected<bool, AccessRequestFailure> request_access() = 0;

  // The event calendars, in the service's order.
  virtual CalendarSourceResult<std::vector<SourceCalendar>> calendars() = 0;

  // The occurrences in [since, to) (seconds since 1970) of the calendars
  // with these ids, in the service's order. Ids that name no calendar are
  // ignored.
  virtual CalendarSourceResult<std::vector<SourceEvent>> events(const std::vector<std::string>& calendar_ids,
                                                                int64_t since, int64_t to) = 0;
};

}  // namespace orrimel
