// A calendar source kept in memory, for tests and the test host. Thread
// safe: the whole state is replaced or read under one mutex.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "platform/calendar_source.h"

namespace orrimel::test {

struct FakeEvent {
  std::string calendar;
  SourceEvent event;
};

struct FakeCalendarState {
  CalendarAccess access = CalendarAccess::Full;
  std::vector<SourceCalendar> calendars;
  std::vector<FakeEvent> events;
  // What request_access answers; the access it grants is set by the test.
  std::expected<bool, AccessRequestFailure> request_answer = true;
  // Failures to play: the status query, the listing, the event read.
  bool status_fails = false;
  bool calendars_fail = false;
  bool events_fail = false;
  bool events_throw = false;
};

class FakeCalendarSource final : public CalendarSource {
 public:
  void set(FakeCalendarState state);
  FakeCalendarState state() const;
  // Runs inside every events() call, before it answers (to lock the
  // application or look at the marker files while a read is in progress).
  void on_events(std::function<void()> hook);
  int status_calls() const;
  int events_calls() const;

  CalendarSourceResult<CalendarAccess> status() override;
  std::expected<bool, AccessRequestFailure> request_access() override;
  CalendarSourceResult<std::vector<SourceCalendar>> calendars() override;
  CalendarSourceResult<std::vector<SourceEvent>> events(const std::vector<std::string>& calendar_ids, int64_t since,
                                                        int64_t to) override;

 private:
  mutable std::mutex mutex_;
  FakeCalendarState state_;
  std::function<void()> hook_;
  int status_calls_ = 0;
  int events_calls_ = 0;
};

// The test host's form: {"status", "calendars": [{"id", "title", "account"}],
// "events": [{"calendar", "event_id", "starts_at", "ends_at", "all_day",
// "title", "location", "url", "notes", "cancelled", "attendees": [{"url",
// "kind", "is_current_user"}]}]} with times as UTC time texts. Missing
// members take their empty values; a status absent means "full".
Result<FakeCalendarState> fake_calendar_from_json(const Json& body);

}  // namespace orrimel::test
