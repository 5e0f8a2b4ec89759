// The user's calendars on Linux: the desktop's calendar service (its source
// registry and calendar factory on the session bus) through its client
// library. There is no per-application permission: access is "full" when the
// source registry answers, "restricted" when there is no session bus or no
// calendar service, "denied" when a bus policy refuses; an access request
// shows no prompt and answers from the status.
//
// The registry and the clients of the last read are kept between calls (a
// calendar the factory has to open again costs far more than the read); the
// clients a read needs anew connect at once. Calls that use them run one at
// a time. A watchdog cancels a call's cancellable when the time limit
// passes; the call then returns and the watchdog is joined, so no thread of
// the call outlives it, and a failed or timed-out call lets go of all that
// was kept.
#pragma once
#include <chrono>
#include <memory>

#include "platform/calendar_source.h"

namespace orrimel {

class EdsCalendarSource final : public CalendarSource {
 public:
  static constexpr std::chrono::milliseconds DEFAULT_LIMIT{10000};
  explicit EdsCalendarSource(std::chrono::milliseconds limit = DEFAULT_LIMIT);
  ~EdsCalendarSource() override;
  EdsCalendarSource(const EdsCalendarSource&) = delete;
  EdsCalendarSource& operator=(const EdsCalendarSource&) = delete;

  CalendarSourceResult<CalendarAccess> status() override;
  std::expected<bool, AccessRequestFailure> request_access() override;
  CalendarSourceResult<std::vector<SourceCalendar>> calendars() override;
  CalendarSourceResult<std::vector<SourceEvent>> events(const std::vector<std::string>& calendar_ids, int64_t since,
                                                        int64_t to) override;

 private:
  struct Kept;
  std::chrono::milliseconds limit_;
  std::unique_ptr<Kept> kept_;
};

}  // namespace orrimel
