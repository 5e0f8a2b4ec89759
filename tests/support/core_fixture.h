// Helpers for tests of the application core: a temporary HOME, the doubles
// of the platform services, calls through dispatch_command and an open
// in-memory database for the slot.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/state.h"
#include "commands/table.h"
#include "support/fake_clock.h"
#include "support/memory_secret_store.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"

namespace orrimel::test {

// An open database with a zero key, on an in-memory connection.
std::unique_ptr<Db> open_memory_db();

// Dispatches a call with JSON arguments (or a raw body) and waits for its
// answer. nullopt when the command is unknown.
std::optional<Reply> call_command(AppState& app, const std::string& name, Json args = Json::object());
std::optional<Reply> call_command_raw(AppState& app, const std::string& name, RawBody body);

// Makes the sink answer every "locking" event at once with handed_over, as a
// page with nothing to save does.
void answer_handovers(AppState& app, RecordingEventSink& events);

// The doubles of one test, wired into Services.
struct CoreDoubles {
  MemorySecretStore secrets;
  RecordingEventSink events;
  FakeClock clock;
  Services services() {
    Services s;
    s.secrets = &secrets;
    s.events = &events;
    s.clock = &clock;
    return s;
  }
};

}  // namespace orrimel::test
