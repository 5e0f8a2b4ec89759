/*
 * Connects the database, the calendar source and the page: chosen calendar ids are copied out of
 * the database, the source is asked with those copies, and the events go back through the database
 * to be matched. read_today_meetings builds on read_calendar_events, while connecting and resuming
 * both end in read_calendar_settings and so answer in the same form. As the lock is let go between
 * steps, a later database step can still find the application locked.
 */
#include "app/calendar.h"

#include <future>
#include <memory>
#include <system_error>

#include "app/runtime.h"
#include "base/messages.h"
#include "calendar/emails.h"
#include "calendar/meetings.h"
#include "db/db.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

// Every answer is a success with nothing in it, so callers need no separate path for an
// application without a calendar.
class NoCalendarSource final : public CalendarSource {
 public:
  CalendarSourceResult<CalendarAccess> status() override { return CalendarAccess::Restricted; }
  std::expected<bool, AccessRequestFailure> request_access() override { return false; }
  CalendarSourceResult<std::vector<SourceCalendar>> calendars() override { return {}; }
  CalendarSourceResult<std::vector<SourceEvent>> events(const std::vector<std::string>&, int64_t,
                                                        int64_t) override {
    return {};
  }
};

}  // namespace

CalendarSource& calendar_source(AppState& app) {
  // A function-local static, so the returned reference stays valid after the call.
  static NoCalendarSource none;
  return app.services.calendar != nullptr ? *app.services.calendar : none;
}

Result<CalendarRead> read_calendar_events(AppState& app, const std::string& since, const std::string& to) {
  std::vector<std::string> chosen;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    auto ids = read_calendar_ids(held->db());
    if (!ids) return fail(db_error_string(std::move(ids.error())));
    chosen = std::move(*ids);
  }
  return read_chosen_calendars(calendar_source(app), app.calendar_readers, app.data_folder, chosen, since, to);
}

Result<TodayMeetings> read_today_meetings(AppState& app, const std::string& from, const std::string& to,
                                          const std::string& since) {
  // Reads from since, which may differ from from: the wider range goes to matching, and from is
  // used only for the split at the end.
  auto read = read_calendar_events(app, since, to);
  if (!read) return fail(read.error());
  std::vector<Meeting> meetings;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    auto matched = match_meetings(held->db(), read->events);
    if (!matched) return fail(db_error_string(std::move(matched.error())));
    meetings = std::move(*matched);
  }
  return split_meetings(*read, std::move(meetings), from);
}

Reply read_calendar_settings(AppState& app) {
  std::vector<std::string> chosen;
  std::vector<std::string> own_emails;
  {
    auto held = hold_db(app);
    if (!held) return fail(held.error());
    auto ids = read_calendar_ids(held->db());
    if (!ids) return fail(db_error_string(std::move(ids.error())));
    auto emails = read_own_emails(held->db());
    if (!emails) return fail(db_error_string(std::move(emails.error())));
    chosen = std::move(*ids);
    own_emails = std::move(*emails);
  }
  CalendarListing listing = list_calendars(calendar_source(app), app.calendar_readers, app.data_folder);
  return calendar_settings_json(listing, chosen, own_emails);
}

Reply connect_calendar(AppState& app) {
  // Only a check for "locked": held ends with this if statement, so the lock is free again while
  // the user is being asked.
  if (auto held = hold_db(app); !held) return fail(held.error());
  CalendarSource& source = calendar_source(app);
  std::expected<bool, AccessRequestFailure> answer;
  if (app.services.runtime != nullptr) {
    auto done = std::make_shared<std::promise<std::expected<bool, AccessRequestFailure>>>();
    auto future = done->get_future();
    app.services.runtime->spawn_blocking([done, &source] {
      // An exception on the blocking thread is stored in the promise and thrown again by
      // future.get(), where it becomes the text of a failed reply.
      try {
        done->set_value(source.request_access());
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    try {
      answer = future.get();
    } catch (const std::future_error&) {
      // The request was dropped without an answer.
      return fail(translate("calendar.interrupted"));
    } catch (const std::exception& e) {
      return fail(std::string("The calendar request failed: ") + e.what());
    } catch (...) {
      return fail("The calendar request failed.");
    }
  } else {
    answer = source.request_access();
  }
  // Only a failed request ends here. An answer of false, access not granted, goes on to the
  // settings like true does.
  if (!answer) {
    if (answer.error().text) return fail(*answer.error().text);
    return fail(translate("calendar.interrupted"));
  }
  return read_calendar_settings(app);
}

Reply resume_calendar(AppState& app) {
  if (auto held = hold_db(app); !held) return fail(held.error());
  std::error_code ignored;
  // Comes after the lock check, so a locked application keeps its marker.
  fs::remove(app.data_folder / CALENDAR_PAUSED_MARKER, ignored);
  return read_calendar_settings(app);
}

}  // namespace orrimel
