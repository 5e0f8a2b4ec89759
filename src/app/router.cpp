#include "app/router.h"

#include <exception>
#include <memory>

#include "app/runtime.h"
#include "app/state.h"
#include "base/messages.h"

namespace orrimel {

namespace {

// Runs the handler and answers the call exactly once. A handler that throws
// (it should not) still answers, with the exception's text.
void run_handler(const CommandSpec& spec, AppState& app, const Call& call) {
  Reply reply = [&]() -> Reply {
    try {
      Args args(call.name, call);
      return spec.handler(app, args);
    } catch (const std::exception& e) {
      return fail(e.what());
    } catch (...) {
      return fail("unexpected failure");
    }
  }();
  if (call.respond) call.respond(std::move(reply));
}

}  // namespace

bool dispatch_command_in(const CommandTable& table, AppState& app, Call call) {
  auto found = table.find(call.name);
  if (found == table.end()) return false;
  const CommandSpec& spec = found->second;
  if (spec.run == Run::Inline || app.services.runtime == nullptr) {
    run_handler(spec, app, call);
    return true;
  }
  // The table outlives every task: it is static for the whole run, or owned
  // by the test that dispatches through it.
  auto shared = std::make_shared<Call>(std::move(call));
  const CommandSpec* spec_ptr = &spec;
  AppState* app_ptr = &app;
  app.services.runtime->spawn([spec_ptr, app_ptr, shared] { run_handler(*spec_ptr, *app_ptr, *shared); });
  return true;
}

void add(CommandTable& table, std::string_view name, Handler handler, Run run) {
  table.insert_or_assign(std::string(name), CommandSpec{std::move(handler), run});
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Reply with_db(AppState& app, const std::function<Reply(Db&)>& op) {
  auto held = hold_db(app);
  if (!held) return fail(held.error());
  return op(held->db());
}

Reply respond_with_integer(Result<int64_t> result) {
  if (!result) return fail(result.error());
  return Json(*result);
}

Reply respond_with_integer(DbResult<int64_t> result) { return respond_with_integer(to_result(std::move(result))); }

Reply null_reply(DbResult<void> result) {
  if (!result) return fail(db_error_string(std::move(result.error())));
  return Json(nullptr);
}

Reply json_reply(DbResult<Json> result) {
  if (!result) return fail(db_error_string(std::move(result.error())));
  return std::move(*result);
}

}  // namespace orrimel
