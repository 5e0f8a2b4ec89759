// The user's calendars on Linux: the desktop's calendar service (its source
// registry and calendar factory on the session bus) through its client
// library. There is no per-application permission: access is "full" when the
// source registry answers, "restricted" when there is no session bus or no
// calendar service, "denied" when a bus policy refuses; an access request
// shows no prompt and answers from the status.
//
// Every call opens its own registry and clients (the clients of one read
// connect at once) and releases them before it returns, on a main context of
// its own pushed for the call. A watchdog
// cancels the call's cancellable when the time limit passes; the calls then
// return and the watchdog is joined, so no thread outlives the call.
#pragma once
#include <chrono>

#include "platform/calendar_source.h"

namespace orrimel {

class EdsCalendarSource final : public CalendarSource {
 public:
  static constexpr std::chrono::milliseconds DEFAULT_LIMIT{10000};
  explicit EdsCalendarSource(std::chrono::milliseconds limit = DEFAULT_LIMIT);

  CalendarSourceResult<CalendarAccess> status() override;
  std::expected<bool, AccessRequestFailure> request_access() override;
  CalendarSourceResult<std::vector<SourceCalendar>> calendars() override;
  CalendarSourceResult<std::vector<SourceEvent>> events(const std::vector<std::string>& calendar_ids, int64_t since,
                                                        int64_t to) override;

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace orrimel
