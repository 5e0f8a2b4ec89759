// today on a practice of 2,000 clients and 20,000 sessions over five years
// (every session with its note, half of them written, some drafts), against
// the same command on an empty practice. Target: under 20 ms. The day shown
// holds 11 sessions and the look-back window 64 still to write. Also, with no
// target, the same practice with every session moved onto the shown day:
// the answer then holds all 20,000 (about 3.6 MB of JSON).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench_practice.h"

namespace orrimel {
namespace {

const Json DAY = {{"from", "2024-11-12T00:00:00.000Z"},
                  {"to", "2024-11-13T00:00:00.000Z"},
                  {"since", "2024-10-29T00:00:00.000Z"}};

struct Practice : test::BenchPractice {
  enum class Shape { Empty, FiveYears, AllOnTheDay };

  explicit Practice(Shape shape) {
    if (shape == Shape::Empty) return;
    // Sessions every 2 h 15 min from 1 January 2020 (to February 2025), each with
    // one attendee and the note a new session gets; every other note
    // written (about 2.5 KB), one in 50 with a draft.
    test::exec(*app.db.db, R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contacts (id, first_name, last_name, default_fee, source)
  SELECT i, 'First' || (i * 7919 % 2000), 'Last' || i, '80', 'typed' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO sessions (id, starts_at, duration_minutes, attendance)
  SELECT i, strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || (i * 135) || ' minutes'), 50,
         CASE WHEN i % 11 = 0 THEN 'cancelled' WHEN i % 13 = 0 THEN NULL ELSE 'attended' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO session_attendees (session_id, contact_id) SELECT i, 1 + (i % 2000) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO notes (id, session_id, body)
  SELECT i, i, CASE WHEN i % 2 = 0 THEN printf('%.2500c', 'x') || ' note ' || i ELSE '' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO note_drafts (note_id, body) SELECT i * 50 - 1, printf('%.1200c', 'd') FROM n;
UPDATE app_context SET source = 'seal';
UPDATE change_log SET hash = 'x';
UPDATE app_context SET source = 'system';
COMMIT;
)");
    if (shape == Shape::AllOnTheDay) {
      test::exec(*app.db.db, "UPDATE sessions SET starts_at = strftime('%Y-%m-%dT%H:%M:%fZ', '2024-11-12T08:00:00', "
                             "'+' || (id % 600) || ' minutes')");
    }
  }
};

// The empty practice's time per call, measured first; later figures are
// given as a ratio to it.
double baseline_ms = 0;

void run(benchmark::State& state, Practice& p, bool baseline = false) {
  size_t sessions = 0, to_write = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto reply = test::call_command(p.app, "today", DAY);
    if (!reply || !*reply) {
      state.SkipWithError("today failed");
      break;
    }
    sessions = (**reply)["sessions"].size();
    to_write = (**reply)["to_write"].size();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (baseline) baseline_ms = ms;
  if (baseline_ms > 0) state.counters["ratio"] = ms / baseline_ms;
  state.counters["sessions"] = static_cast<double>(sessions);
  state.counters["to_write"] = static_cast<double>(to_write);
}

void BM_Baseline_TodayEmptyPractice(benchmark::State& state) {
  static Practice p(Practice::Shape::Empty);
  run(state, p, true);
}
BENCHMARK(BM_Baseline_TodayEmptyPractice)->Unit(benchmark::kMillisecond);

void BM_Today20000Sessions(benchmark::State& state) {
  static Practice p(Practice::Shape::FiveYears);
  run(state, p);
  state.counters["target_ms"] = 20;
}
BENCHMARK(BM_Today20000Sessions)->Unit(benchmark::kMillisecond);

void BM_TodayAll20000OnTheDay(benchmark::State& state) {
  static Practice p(Practice::Shape::AllOnTheDay);
  run(state, p);
}
BENCHMARK(BM_TodayAll20000OnTheDay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
