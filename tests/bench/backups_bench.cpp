// A backup (export, check, rename, prune) and a key change of a database of
// about 50 MB. Targets: backup under 1.5 s, key change under 3 s. The
// baselines are a plain file copy of the same database and, for the
// backup, the steps it is made of, measured in each of its iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/backup_step.h"
#include "app/backups.h"
#include "app/key_change.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"
#include "platform/files.h"
#include "support/backup_fixture.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  if (values.empty()) return 0;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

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

// A backup against the steps it is made of, all timed in each iteration:
// the export alone (to a file of its own, then flushed to disk as the
// backup flushes its copy), the quick check alone and the walk of the chain
// alone on that copy, the file check as the backup runs it (the two at
// once), and then the backup itself. Target: the backup within 1.1x the
// export plus the longer of the two checks.
void BM_BackupAgainstItsSteps(benchmark::State& state) {
  auto& m = machine();
  const DatabaseKey key = *m.stored_key("database-key");
  const fs::path copy = m.data / "bench-copy.db";
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> exports, syncs, quicks, walks, checks, backups;
  for (auto _ : state) {
    fs::remove(copy);
    auto start = Clock::now();
    {
      std::lock_guard lock(m.app->db.mutex);
      if (!export_backup(*m.app->db.db, copy, key)) state.SkipWithError("export failed");
    }
    exports.push_back(since(start));
    start = Clock::now();
    if (!sync_file("bench", copy)) state.SkipWithError("sync failed");
    syncs.push_back(since(start));

    start = Clock::now();
    {
      auto c = open_keyed_connection(copy, OpenMode::ReadOnly, key);
      if (!c) state.SkipWithError("open failed");
      auto quick = query_optional_text(c->get(), "PRAGMA quick_check");
      if (!quick || quick->value_or("") != "ok") state.SkipWithError("quick check failed");
    }
    quicks.push_back(since(start));
    start = Clock::now();
    {
      auto c = open_keyed_connection(copy, OpenMode::ReadOnly, key);
      if (!c) state.SkipWithError("open failed");
      auto version = read_schema_version(c->get());
      auto chain = verify_change_log(c->get(), key);
      if (!version || !chain || !chain->ok || chain->entries == 0) state.SkipWithError("walk failed");
    }
    walks.push_back(since(start));
    start = Clock::now();
    if (!check_database_file(copy, key)) state.SkipWithError("check failed");
    checks.push_back(since(start));

    m.clock.seconds += 60;
    start = Clock::now();
    auto made = backup_if_unlocked(*m.app, BackupMode::Forced);
    backups.push_back(since(start));
    if (made.kind != BackupOutcome::Kind::Made) {
      state.SkipWithError("backup failed");
      break;
    }
    fs::remove(m.backups_folder() / made.made.name);  // keeps the folder small
  }
  fs::remove(copy);
  double longer_check = std::max(median(quicks), median(walks));
  state.counters["export_ms"] = median(exports) * 1e3;
  state.counters["sync_ms"] = median(syncs) * 1e3;
  state.counters["quick_ms"] = median(quicks) * 1e3;
  state.counters["walk_ms"] = median(walks) * 1e3;
  state.counters["check_ms"] = median(checks) * 1e3;
  state.counters["backup_ms"] = median(backups) * 1e3;
  state.counters["x_check_longer"] = median(checks) / longer_check;
  state.counters["x_export_longer"] = median(backups) / (median(exports) + longer_check);
}
BENCHMARK(BM_BackupAgainstItsSteps)->Unit(benchmark::kMillisecond)->Iterations(7);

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
