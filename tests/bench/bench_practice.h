// The set-up the command benchmarks share: an application state with the
// core doubles on a new database in a temporary folder (each benchmark then
// fills it with its own practice), and the loop that times one command.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>

#include "app/state.h"
#include "db/db.h"
#include "support/core_fixture.h"
#include "support/store_fixture.h"

namespace orrimel::test {

struct BenchPractice {
  TempDir dir;
  CoreDoubles doubles;
  AppState app;

  // `wire` adds the benchmark's own doubles (panels, printer, calendar) to
  // the core ones before the state is made.
  explicit BenchPractice(const std::function<void(Services&)>& wire = nullptr)
      : app(dir.path(), services(wire), std::nullopt) {
    place_db(app, open_test_db(dir.file("orrimel.db")));
  }

 private:
  Services services(const std::function<void(Services&)>& wire) {
    Services s = doubles.services();
    if (wire) wire(s);
    return s;
  }
};

// Runs the command once per iteration; an unknown command or a refusal
// marks the benchmark as failed.
inline void run_command(benchmark::State& state, AppState& app, const char* name, const Json& args) {
  for (auto _ : state) {
    auto reply = call_command(app, name, args);
    if (!reply || !*reply) state.SkipWithError("command failed");
    benchmark::DoNotOptimize(reply);
  }
}

}  // namespace orrimel::test
