// The core's commands: lock, handed_over, still_here, app_info,
// system_locale and set_locale. None of them needs the unlocked database.
#include "app/activity.h"
#include "app/app_info.h"
#include "app/router.h"
#include "app/state.h"
#include "base/messages.h"
#include "commands/table.h"

namespace orrimel {

namespace {

Reply lock_command(AppState& app, const Args&) {
  lock_app(app, std::nullopt);
  return Json(nullptr);
}

// The page's answer to a "locking" event: what its editors held is saved.
Reply handed_over(AppState& app, const Args& args) {
  auto request = args.unsigned_integer("request");
  if (auto bad = first_failure(request)) return fail(*bad);
  page_handed_over(app, *request);
  return Json(nullptr);
}

Reply still_here(AppState& app, const Args&) {
  touch_activity(app);
  return Json(nullptr);
}

Reply app_info(AppState&, const Args&) { return app_info_json(); }

Reply system_locale(AppState&, const Args&) { return system_locale_json(); }

// Any text but the nine codes is ignored and the locale stays as it was.
Reply set_locale(AppState&, const Args& args) {
  auto locale = args.string("locale");
  if (auto bad = first_failure(locale)) return fail(*bad);
  (void)set_current_locale(*locale);
  return Json(nullptr);
}

}  // namespace

void add_core_commands(CommandTable& table) {
  add(table, "lock", lock_command);
  add(table, "handed_over", handed_over);
  add(table, "still_here", still_here);
  add(table, "app_info", app_info);
  add(table, "system_locale", system_locale);
  add(table, "set_locale", set_locale);
}

}  // namespace orrimel
