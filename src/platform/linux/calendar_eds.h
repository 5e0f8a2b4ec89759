// The user's calendars on Linux: the desktop's calendar service (its source
// registry and calendar factory on the session bus) through its client
// library, which lives in a module of its own (calendar_eds_module.h) that
// the first call opens, so that a start which reads no calendar never loads
// it. When the module cannot be opened, every call fails as a call the
// service could not answer (a read then reports the calendar's "failed"
// problem) and an access request is not granted; nothing crashes.
//
// There is no per-application permission: access is "full" when the source
// registry answers, "restricted" when there is no session bus or no calendar
// service, "denied" when a bus policy refuses; an access request shows no
// prompt and answers from the status. Each call is bounded by the time
// limit; see calendar_eds_module.h for what is kept between calls.
#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/calendar_source.h"

namespace orrimel {

class EdsCalendarSource final : public CalendarSource {
 public:
  static constexpr std::chrono::milliseconds DEFAULT_LIMIT{10000};
  explicit EdsCalendarSource(std::chrono::milliseconds limit = DEFAULT_LIMIT);
  // For tests: `module_file` in place of the module's own file.
  EdsCalendarSource(std::chrono::milliseconds limit, std::string module_file);
  ~EdsCalendarSource() override;
  EdsCalendarSource(const EdsCalendarSource&) = delete;
  EdsCalendarSource& operator=(const EdsCalendarSource&) = delete;

  CalendarSourceResult<CalendarAccess> status() override;
  std::expected<bool, AccessRequestFailure> request_access() override;
  CalendarSourceResult<std::vector<SourceCalendar>> calendars() override;
  CalendarSourceResult<std::vector<SourceEvent>> events(const std::vector<std::string>& calendar_ids, int64_t since,
                                                        int64_t to) override;

 private:
  // The module's source, made on the first call; null when the module could
  // not be opened (the reason is then in `failure_`).
  CalendarSource* source();

  std::chrono::milliseconds limit_;
  std::string module_file_;
  std::once_flag opened_;
  std::unique_ptr<CalendarSource> source_;
  std::string failure_;
};

}  // namespace orrimel
