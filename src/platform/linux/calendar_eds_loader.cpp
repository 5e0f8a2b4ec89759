// The program's side of the calendar module: opens it on the first call and
// hands every call to the source it makes.
#include "platform/linux/calendar_eds.h"
#include "platform/linux/calendar_eds_module.h"
#include "platform/module.h"

namespace orrimel {

EdsCalendarSource::EdsCalendarSource(std::chrono::milliseconds limit)
    : EdsCalendarSource(limit, CALENDAR_MODULE_FILE) {}

// Stores the limit and the file name and loads nothing, so a wrong file name shows up on the first
// call, not here.
EdsCalendarSource::EdsCalendarSource(std::chrono::milliseconds limit, std::string module_file)
    : limit_(limit), module_file_(std::move(module_file)) {}

EdsCalendarSource::~EdsCalendarSource() = default;

// The open is tried once per object: callers that arrive together wait in call_once, then see the
// same source_ and failure_. A failed open returns normally and so counts as done; later calls
// repeat the stored reason without trying again.
CalendarSource* EdsCalendarSource::source() {
  std::call_once(opened_, [this] {
    auto entry = open_module_entry(module_file_, CALENDAR_MODULE_ENTRY);
    if (!entry) {
      failure_ = "the calendar service's library couldn't be loaded (" + entry.error() + ")";
      return;
    }
    // The cast is unchecked, so the module's function must match CalendarModuleEntry exactly. The
    // limit crosses as a bare count: DEFAULT_LIMIT arrives as 10000. source_ takes ownership of
    // the result.
    source_.reset(reinterpret_cast<CalendarModuleEntry>(*entry)(static_cast<long long>(limit_.count())));
  });
  return source_.get();
}

CalendarSourceResult<CalendarAccess> EdsCalendarSource::status() {
  CalendarSource* opened = source();
  // Reading failure_ needs no lock, since it is written only inside the call_once that source()
  // has finished.
  if (!opened) return std::unexpected(CalendarSourceFailure{failure_});
  return opened->status();
}

std::expected<bool, AccessRequestFailure> EdsCalendarSource::request_access() {
  // As when the service can't be asked: not granted.
  CalendarSource* opened = source();
  if (!opened) return false;
  return opened->request_access();
}

CalendarSourceResult<std::vector<SourceCalendar>> EdsCalendarSource::calendars() {
  CalendarSource* opened = source();
  if (!opened) return std::unexpected(CalendarSourceFailure{failure_});
  return opened->calendars();
}

CalendarSourceResult<std::vector<SourceEvent>> EdsCalendarSource::events(const std::vector<std::string>& calendar_ids,
                                                                         int64_t since, int64_t to) {
  CalendarSource* opened = source();
  if (!opened) return std::unexpected(CalendarSourceFailure{failure_});
  return opened->events(calendar_ids, since, to);
}

}  // namespace orrimel
