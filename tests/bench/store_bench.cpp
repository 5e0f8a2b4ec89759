// Store figures: walking a long change log, one sealed write batch against
// the bare statements, and opening plus checking a large database.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "db/batch.h"
#include "db/chain.h"
#include "db/db.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using Seconds = std::chrono::duration<double>;

test::TempDir& bench_dir() {
  static test::TempDir dir;
  return dir;
}

void must(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::abort();
  }
}

// A database whose change log holds `entries` sealed entries: inserts of
// clients (26 columns, about 1 kB an entry) or, when `small`, of labels
// (6 columns, about 300 bytes).
std::filesystem::path log_database(int entries, bool small) {
  auto path = bench_dir().file("log-" + std::to_string(entries) + (small ? "-small" : "") + ".db");
  if (std::filesystem::exists(path)) return path;
  Db db = test::open_test_db(path);
  const int per_batch = 10000;
  for (int start = 0; start < entries; start += per_batch) {
    auto done = write_batch(db, ChangeSource::Typed, [&](Db& d) -> DbResult<void> {
      auto insert = Statement::prepare(
          d.connection(),
          small ? "INSERT INTO labels (name, colour, applies_to) VALUES (?1, ?2, 'contact') "
                  "ON CONFLICT DO NOTHING"
                : "INSERT INTO contacts (first_name, last_name, city) VALUES (?1, ?2, ?3)");
      if (!insert) return db_fail(insert.error());
      for (int i = start; i < start + per_batch && i < entries; ++i) {
        insert->reset();
        if (small) {
          insert->bind_all({"Label " + std::to_string(i), "blue"});
        } else {
          insert->bind_all({"First " + std::to_string(i), "Last name", "Somewhere"});
        }
        auto run = insert->run();
        if (!run) return db_fail(run.error());
      }
      return {};
    });
    must(done.has_value(), "filling the log");
  }
  return path;
}

// The digests alone: two length-prefixed SHA-256 per entry, as the walk
// computes them, over texts of the same sizes.
double hash_only_seconds(int entries) {
  std::string after(260, 'a');
  std::string prev(64, 'b');
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < entries; ++i) {
    std::string content = hash_parts({NULL_PART, after});
    std::string id = std::to_string(i);
    benchmark::DoNotOptimize(hash_parts({prev, id, "2024-01-01T00:00:00.000Z", "contacts", id,
                                         "insert", "typed", "0123456789abcdef0123456789abcdef",
                                         "[\"a\",\"b\"]", content}));
  }
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

void BM_VerifyChangeLog(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  Db db = test::open_test_db(log_database(entries, state.range(1) != 0));
  const double baseline = hash_only_seconds(entries);
  for (auto _ : state) {
    auto report = verify_change_log(db.connection());
    must(report && report->ok && report->entries == entries, "walk");
  }
  state.SetItemsProcessed(state.iterations() * entries);
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hash_only_s"] = baseline;
}
BENCHMARK(BM_VerifyChangeLog)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Repetitions(3);

// The reading alone: the walk's query, every column touched, no digests.
void BM_ScanChangeLog(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  Db db = test::open_test_db(log_database(entries, state.range(1) != 0));
  for (auto _ : state) {
    auto select = Statement::prepare(
        db.connection(),
        "SELECT id, at, table_name, row_id, action, fields, before, after, source, batch_id, "
        "erased, content_hash, prev_hash, hash FROM change_log ORDER BY id");
    must(select.has_value(), "scan");
    size_t bytes = 0;
    while (*select->step()) {
      for (int i = 0; i < 14; ++i) bytes += select->column_view(i).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["mb_read"] = static_cast<double>(bytes) / 1e6;
  }
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ScanChangeLog)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_OneRowBatchSealed(benchmark::State& state) {
  Db db = test::open_test_db(bench_dir().file("batch.db"));
  for (auto _ : state) {
    auto inserted = write_batch(db, ChangeSource::Typed, [](Db& d) -> DbResult<int64_t> {
      return execute(d.connection(), "INSERT INTO labels (name, applies_to) VALUES "
                                     "(lower(hex(randomblob(8))), 'contact')");
    });
    must(inserted.has_value(), "batch");
  }
}
BENCHMARK(BM_OneRowBatchSealed)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The bare statements of the same change: begin, insert (the audit trigger
// still runs), commit; no batch id, context or seal.
void BM_OneRowBareStatements(benchmark::State& state) {
  Db db = test::open_test_db(bench_dir().file("bare.db"));
  for (auto _ : state) {
    must(exec_script(db.connection(), "BEGIN DEFERRED").has_value(), "begin");
    must(execute(db.connection(), "INSERT INTO labels (name, applies_to) VALUES "
                                  "(lower(hex(randomblob(8))), 'contact')")
             .has_value(),
         "insert");
    must(exec_script(db.connection(), "COMMIT").has_value(), "commit");
  }
}
BENCHMARK(BM_OneRowBareStatements)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

std::filesystem::path large_database() {
  auto path = bench_dir().file("large.db");
  if (std::filesystem::exists(path)) return path;
  Db db = test::open_test_db(path);
  // About 50 MB: 2,500 notes of 10 kB; each body is also in its change-log entry.
  const std::string body(10000, 'n');
  auto done = write_batch(db, ChangeSource::Typed, [&](Db& d) -> DbResult<void> {
    auto client = execute(d.connection(), "INSERT INTO contacts (id, first_name) VALUES (1, 'A')");
    if (!client) return db_fail(client.error());
    auto insert = Statement::prepare(d.connection(),
                                     "INSERT INTO notes (contact_id, body) VALUES (1, ?1 || ?2)");
    if (!insert) return db_fail(insert.error());
    for (int i = 0; i < 2500; ++i) {
      insert->reset();
      insert->bind_all({body, std::to_string(i)});
      auto run = insert->run();
      if (!run) return db_fail(run.error());
    }
    return {};
  });
  must(done.has_value(), "large database");
  return path;
}

void BM_OpenAndCheck50MB(benchmark::State& state) {
  auto path = large_database();
  for (auto _ : state) {
    auto db = open_and_migrate(path, test::fixed_key());
    must(db.has_value(), "open");
    auto checked = check_database_file(path, test::fixed_key());
    must(checked.has_value(), "check");
  }
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenAndCheck50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
