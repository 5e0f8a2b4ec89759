// Search, history and activity on a practice of 2,000 clients, 20,000
// sessions, 10,000 notes of about 2.5 KB and a change log of about 100,000
// entries; and loading the sample set into an empty database. Targets:
// search of two words under 100 ms; client_history and activity pages of
// 100 under 20 ms; load_sample_data under 2 s.
#include <benchmark/benchmark.h>

#include "bench_practice.h"

namespace orrimel {
namespace {

struct Practice : test::BenchPractice {
  Practice() {
    Db& db = *app.db.db;
    test::exec(db, R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contacts (id, first_name, last_name, default_fee, source)
  SELECT i, 'First' || (i * 7919 % 2000), 'Last' || i, '80', 'typed' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contact_emails (contact_id, email, is_primary) SELECT i, 'c' || i || '@example.org', 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO sessions (id, starts_at, duration_minutes, attendance)
  SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' hours'), 60, 'attended' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO session_attendees (session_id, contact_id) SELECT i, 1 + (i % 2000) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO notes (session_id, body)
  SELECT i * 2, printf('%.2500c', 'x') || ' note ' || i || (CASE WHEN i % 97 = 0 THEN ' garden shed' ELSE '' END) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 46000)
INSERT INTO settings (key, value) SELECT 'bench_' || i, 'v' FROM n;
UPDATE app_context SET source = 'seal';
UPDATE change_log SET hash = 'x';
UPDATE app_context SET source = 'system';
COMMIT;
)");
  }
};

Practice& practice() {
  static Practice p;
  return p;
}

void run(benchmark::State& state, const char* name, Json args) {
  Practice& p = practice();
  state.counters["change_log"] = static_cast<double>(test::count(*p.app.db.db, "SELECT count(*) FROM change_log"));
  test::run_command(state, p.app, name, args);
}

void BM_SearchTwoWords(benchmark::State& state) { run(state, "search", {{"query", "garden shed"}}); }
// The same with a page cache that holds the notes (64 MB): what the search
// costs once the pages are decrypted. The connection's own setting is put
// back afterwards, so the benchmarks that follow run as the application does.
void BM_SearchTwoWordsLargeCache(benchmark::State& state) {
  Db& db = *practice().app.db.db;
  int64_t kept = test::count(db, "PRAGMA cache_size");
  test::exec(db, "PRAGMA cache_size = -65536");
  run(state, "search", {{"query", "garden shed"}});
  test::exec(db, "PRAGMA cache_size = " + std::to_string(kept));
}
void BM_ClientHistoryPage(benchmark::State& state) { run(state, "client_history", {{"id", 17}, {"limit", 100}}); }
void BM_ActivityPage(benchmark::State& state) {
  run(state, "activity", {{"kinds", Json::array()}, {"limit", 100}});
}
void BM_ActivityNotesPage(benchmark::State& state) {
  run(state, "activity", {{"kinds", {"notes"}}, {"limit", 100}});
}

void BM_LoadSampleData(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    test::BenchPractice empty;
    state.ResumeTiming();
    auto reply = test::call_command(empty.app, "load_sample_data");
    if (!reply || !*reply) state.SkipWithError("load failed");
  }
}

BENCHMARK(BM_SearchTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTwoWordsLargeCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientHistoryPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivityPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivityNotesPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSampleData)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
