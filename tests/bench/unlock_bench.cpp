// unlock of a database of about 50 MB with the prompt answered at once,
// against the bare open_and_migrate of the same file as the baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/state.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"
#include "support/core_fixture.h"
#include "support/file_secret_store.h"
#include "support/scripted_prompt.h"
#include "vault/keychain.h"

namespace orrimel {
namespace {

// Builds one filled database on first use and times two ways of opening it: the app's unlock
// command, and open_and_migrate called directly with the key. Both benchmarks share the same home,
// which is left locked between timed runs. The script's 250 notes carry 100,000 hex characters
// each (50,000 random bytes doubled), 25 MB of body text.
constexpr std::string_view FILL = R"sql(
INSERT INTO contacts (id, first_name) VALUES (1, 'Bench');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)
INSERT INTO notes (contact_id, body) SELECT 1, hex(randomblob(50000)) FROM n;
)sql";

// Member order matters: home comes first because later paths derive from it, and app last so it is
// destroyed before the secrets and prompt it was given pointers to.
struct BenchHome {
  test::TempDir home;
  std::filesystem::path data = home.path() / "data";
  FileSecretStore secrets{home.path() / ".test-secret-store.json"};
  ScriptedPrompt prompt;
  std::unique_ptr<AppState> app;

  BenchHome() {
    std::filesystem::create_directories(data);
    Services services;
    services.secrets = &secrets;
    services.prompt = &prompt;
    app = std::make_unique<AppState>(data, services, std::nullopt);
    if (!test::call_command(*app, "unlock")->has_value()) std::abort();
    {
      // The block releases the mutex and ends the batch before lock_app runs.
      std::lock_guard lock(app->db.mutex);
      Db& db = *app->db.db;
      auto batch = WriteBatch::begin(db, ChangeSource::Typed);
      if (!batch || !exec_script(db.connection(), FILL) || !batch->commit()) std::abort();
    }
    lock_app(*app, std::nullopt);
  }
  ~BenchHome() { lock_app(*app, std::nullopt); }
};

BenchHome& bench_home() {
  // Built once, on the first call, so filling stays outside both timed loops.
  static BenchHome home;
  return home;
}

void BM_Unlock(benchmark::State& state) {
  BenchHome& home = bench_home();
  for (auto _ : state) {
    auto reply = test::call_command(*home.app, "unlock");
    if (!reply || !reply->has_value()) state.SkipWithError("unlock failed");
    // Locking again is off the clock, yet needed for the next pass to start locked.
    state.PauseTiming();
    lock_app(*home.app, std::nullopt);
    state.ResumeTiming();
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(home.app->database_path)) / 1e6;
}

void BM_OpenAndMigrateBaseline(benchmark::State& state) {
  BenchHome& home = bench_home();
  auto key = get_or_create_database_key(home.secrets, false);
  if (!key) {
    state.SkipWithError("no key");
    return;
  }
  for (auto _ : state) {
    // db dies at the end of each pass, so its destruction is timed too.
    auto db = open_and_migrate(home.app->database_path, *key);
    if (!db) state.SkipWithError("open failed");
  }
}

BENCHMARK(BM_OpenAndMigrateBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
