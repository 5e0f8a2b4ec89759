// The calendar module: the user's calendars on Linux through the desktop's
// calendar service (its source registry and calendar factory on the session
// bus) and its client library; what access means is in calendar_eds.h.
//
// The registry and the clients of the last read are kept between calls (a
// calendar the factory has to open again costs far more than the read); the
// clients a read needs anew connect at once. Calls that use them run one at
// a time. A watchdog cancels a call's cancellable when the time limit
// passes; the call then returns and the watchdog is joined, so no thread of
// the call outlives it, and a failed or timed-out call lets go of all that
// was kept.
//
// calendar_eds.cpp is the module (with the service's client library);
// calendar_eds.h's EdsCalendarSource, in the program, opens it on its first
// call.
#pragma once
#include <chrono>
#include <memory>

#include "platform/calendar_source.h"

namespace orrimel {

// The module's file and the name of its one exported function, which makes
// a source with a time limit in milliseconds (the caller owns it).
inline constexpr const char* CALENDAR_MODULE_FILE = "liborrimel-calendar.so";
inline constexpr const char* CALENDAR_MODULE_ENTRY = "orrimel_calendar_module_source";
using CalendarModuleEntry = CalendarSource* (*)(long long limit_ms);

namespace calendar_module {

class EdsCalendarSource final : public CalendarSource {
 public:
  explicit EdsCalendarSource(std::chrono::milliseconds limit);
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

}  // namespace calendar_module
}  // namespace orrimel
