// The client list and one client's record on a practice of 2,000 clients
// with 20,000 sessions. Targets: clients under 30 ms, client under 5 ms.
#include <benchmark/benchmark.h>

#include "bench_practice.h"

namespace orrimel {
namespace {

struct Practice : test::BenchPractice {
  Practice() {
    Db& db = *app.db.db;
    // Sessions are one hour apart, from 1 January 2020 to 13 April 2022, and i % 2000 deals them
    // out so that each client attends ten. Labels alternate: even ids get label 1, odd ids label
    // 2. Every change-log row ends up with the same hash 'x', so nothing that checks the log's
    // chain belongs on this practice.
    test::exec(db, R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contacts (id, first_name, last_name, pronouns, default_fee, fee_currency, source)
  SELECT i, 'First' || (i * 7919 % 2000), 'Last' || i, 'they/them', '80', 'GBP', 'typed' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contact_emails (contact_id, email, is_primary) SELECT i, 'c' || i || '@example.org', 1 FROM n;
INSERT INTO labels (id, name, colour, applies_to) VALUES (1, 'Current clients', 'teal', 'contact'),
  (2, 'Online', 'blue', 'contact');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contact_labels (contact_id, label_id) SELECT i, 1 + (i % 2) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO sessions (id, starts_at, duration_minutes, attendance)
  SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' hours'), 60, 'attended' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO session_attendees (session_id, contact_id) SELECT i, 1 + (i % 2000) FROM n;
UPDATE app_context SET source = 'seal';
UPDATE change_log SET hash = 'x';
UPDATE app_context SET source = 'system';
COMMIT;
)");
  }
};

// Built on the first call and shared by all benchmarks here, so they should only read from it.
Practice& practice() {
  static Practice p;
  return p;
}

// practice() is evaluated before run_command starts its loop, so building the data is not timed.
void run(benchmark::State& state, const char* name, Json args) {
  test::run_command(state, practice().app, name, args);
}

// The baseline: the cost of a plain count on the same database, against which the two commands can
// be judged.
void BM_CountContacts(benchmark::State& state) {
  Practice& p = practice();
  for (auto _ : state) benchmark::DoNotOptimize(test::count(*p.app.db.db, "SELECT count(*) FROM contacts"));
}
BENCHMARK(BM_CountContacts)->Unit(benchmark::kMillisecond);

void BM_Clients(benchmark::State& state) { run(state, "clients", Json::object()); }
BENCHMARK(BM_Clients)->Unit(benchmark::kMillisecond);

// Client 1000 has ten sessions (i = 999, 2999, up to 18999), one address and label 1.
void BM_Client(benchmark::State& state) { run(state, "client", {{"id", 1000}}); }
BENCHMARK(BM_Client)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
