// A backup (export, check, rename, prune) and a key change of a database of
// about 50 MB. Targets: backup under 1.5 s, key change under 3 s. The
// baseline is a plain file copy of the same database.
#include <benchmark/benchmark.h>

#include "app/backup_step.h"
#include "app/key_change.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"
#include "platform/files.h"
#include "support/backup_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// 250 notes of 100 kB; with their change-log entries about 50 MB.
test::BackupMachine& machine() {
  static test::BackupMachine* m = [] {
    auto* machine = new test::BackupMachine();
    machine->create_database();
    int64_t client = machine->add_client("Ada");
    std::lock_guard lock(machine->app->db.mutex);
    auto filled = write_batch(*machine->app->db.db, ChangeSource::Typed, [&](Db& db) -> DbResult<int64_t> {
      return execute(db.connection(),
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                     "INSERT INTO notes (contact_id, body) SELECT ?1, hex(randomblob(51200)) FROM n",
                     {client});
    });
    if (!filled) std::abort();
    return machine;
  }();
  return *m;
}

void BM_FileCopyBaseline(benchmark::State& state) {
  auto& m = machine();
  fs::path copy = m.data / "copy.db";
  for (auto _ : state) {
    if (!copy_file_durably("bench", m.app->database_path, copy)) state.SkipWithError("copy failed");
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(m.app->database_path)) / 1e6;
  fs::remove(copy);
}
BENCHMARK(BM_FileCopyBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Backup(benchmark::State& state) {
  auto& m = machine();
  for (auto _ : state) {
    m.clock.seconds += 60;
    if (backup_if_unlocked(*m.app, BackupMode::Forced).kind != BackupOutcome::Kind::Made) {
      state.SkipWithError("backup failed");
    }
  }
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);

// The key change includes its two forced backups.
void BM_KeyChange(benchmark::State& state) {
  auto& m = machine();
  for (auto _ : state) {
    m.clock.seconds += 60;
    if (!change_key(*m.app)) state.SkipWithError("key change failed");
  }
}
BENCHMARK(BM_KeyChange)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
