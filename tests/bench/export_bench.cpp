// The client export on a practice of 2,000 clients and 20,000 sessions, for
// one client with 100 sessions and notes of about 2.5 KB, 20 general notes
// and 10 earlier exports. Target: client_export under 20 ms. Baseline: the
// client command on the same client (its record alone).
//
// Also the save's own work after the print, with a printer that draws the
// 100 sessions' text into a real PDF: protection, read-back, the move into
// place and the log (the real window's figures are in the shell benchmarks).
#include <benchmark/benchmark.h>

#include "bench_practice.h"
#include "support/fake_printer.h"
#include "support/scripted_panels.h"

namespace orrimel {
namespace {

constexpr int64_t CLIENT = 17;

// Made before the state that is wired to them.
struct SaveDoubles {
  ScriptedPanels panels;
  FakePrinter printer;
};

struct Practice : SaveDoubles, test::BenchPractice {
  Practice() : BenchPractice([this](Services& services) {
    services.panels = &panels;
    services.printer = &printer;
  }) {
    Db& db = *app.db.db;
    test::exec(db, R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contacts (id, first_name, last_name, default_fee, source)
  SELECT i, 'First' || i, 'Last' || i, '80', 'typed' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO sessions (id, starts_at, duration_minutes, attendance)
  SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' hours'), 60, 'attended' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO session_attendees (session_id, contact_id)
  SELECT i, CASE WHEN i % 200 = 0 THEN 17 ELSE 1 + (i % 1999) + (i % 1999 >= 16) END FROM n;
INSERT INTO session_attendees (session_id, contact_id) SELECT id, 18 FROM sessions WHERE id % 2000 = 0;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO notes (session_id, title, body)
  SELECT i, 'Session ' || i, printf('%.2500c', 'x') || ' note ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
INSERT INTO notes (contact_id, body, created_at)
  SELECT 17, printf('%.2500c', 'y'), strftime('%Y-%m-%dT%H:%M:%fZ', '2021-01-01', '+' || i || ' days') FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
INSERT INTO exports (contact_id, reason, requested_by, recipient, include_notes, show_names, sessions)
  SELECT 17, 'Referral', 'GP', 'GP', 1, 1, 100 FROM n;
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
  test::run_command(state, practice().app, name, args);
}

void BM_ClientBaseline(benchmark::State& state) { run(state, "client", {{"id", CLIENT}}); }
void BM_ClientExport100Sessions(benchmark::State& state) {
  auto reply = test::call_command(practice().app, "client_export", {{"id", CLIENT}});
  if (!reply || !*reply || (**reply)["sessions"].size() != 100) state.SkipWithError("not 100 sessions");
  run(state, "client_export", {{"id", CLIENT}});
}

// save_export after the print: the printed file (100 sessions' notes, as
// drawn by the fake printer) read, protected, written beside the chosen
// path, read back, moved into place and logged.
void BM_SaveExportAfterThePrint(benchmark::State& state) {
  Practice& p = practice();
  std::vector<std::string> pages;
  std::string page;
  for (int i = 0; i < 400; ++i) page += "the session's words ";
  for (int i = 0; i < 25; ++i) pages.push_back(page);
  p.printer.pages = pages;
  Json form = {{"reason", "Referral"}, {"requestedBy", "GP"}, {"recipient", "GP"}, {"includeNotes", true},
               {"showNames", true}, {"sessions", 100}, {"document", std::string(250000, 'd')},
               {"password", "a long passphrase"}, {"fileName", "record.pdf"}};
  const auto chosen = p.dir.file("saved.pdf");
  for (auto _ : state) {
    p.panels.enqueue(chosen.string());
    auto reply = test::call_command(p.app, "save_export", {{"id", CLIENT}, {"form", form}});
    if (!reply || !*reply) state.SkipWithError(reply && !*reply ? reply->error().c_str() : "unknown");
  }
}

BENCHMARK(BM_ClientBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientExport100Sessions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveExportAfterThePrint)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
