/*
 * Turns the core's callback-style dispatch into blocking calls: a JSON or raw call is built,
 * dispatched, and its caller waits on a promise that the respond callback fulfils.
 */
#include "support/core_fixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <future>

#include "db/db.h"

namespace orrimel::test {

std::unique_ptr<Db> open_memory_db() {
  sqlite3* connection = nullptr;
  if (sqlite3_open(":memory:", &connection) != SQLITE_OK) std::abort();
  return std::make_unique<Db>(connection, DatabaseKey{});
}

namespace {

std::optional<Reply> dispatch_and_wait(AppState& app, Call call) {
  auto answer = std::make_shared<std::promise<Reply>>();
  auto future = answer->get_future();
  // The promise is shared because the callback can outlive this frame. It must run exactly once
  // for a known command: without it future.get waits for ever, and a second set_value throws.
  call.respond = [answer](Reply reply) { answer->set_value(std::move(reply)); };
  if (!dispatch_command(app, std::move(call))) return std::nullopt;
  return future.get();
}

}  // namespace

std::optional<Reply> call_command(AppState& app, const std::string& name, Json args) {
  Call call;
  call.name = name;
  call.args = std::move(args);
  return dispatch_and_wait(app, std::move(call));
}

void answer_handovers(AppState& app, RecordingEventSink& events) {
  // app is held by reference, so it must outlive this hook.
  events.page = [&app](const std::string& event, const Json& payload) {
    if (event == "locking") (void)call_command(app, "handed_over", Json{{"request", payload}});
  };
}

std::optional<Reply> call_command_raw(AppState& app, const std::string& name, RawBody body) {
  Call call;
  call.name = name;
  call.raw = std::move(body);
  return dispatch_and_wait(app, std::move(call));
}

}  // namespace orrimel::test
