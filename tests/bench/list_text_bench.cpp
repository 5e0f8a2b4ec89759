// An executor list whose registration number or executor name is one pasted
// word of 200 KB or 1 MB (and a registration number of as many bytes in
// words), drawn, password-protected, written and read back, against the same
// list with short texts (the baseline) in the same run. Target: each under a
// second, so a refresh pass is never held long.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "executor/contact_list.h"
#include "pdf/pdf.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

enum Field { None, Registration, ExecutorName, RegistrationWords };

// The short texts' time per write, measured first; later figures are given
// as a ratio to it.
double baseline_ms = 0;

void write_list(benchmark::State& state, Field field, size_t size) {
  std::string word;
  for (size_t i = 0; i < size; ++i) word.push_back(static_cast<char>('0' + i % 10));
  // Words of eight characters and a space.
  if (field == RegistrationWords) {
    for (size_t i = 8; i < size; i += 9) word[i] = ' ';
  }
  ContactListContent content;
  content.therapist_name = "Dr Ann Lee";
  content.labels = "\u201cCurrent\u201d";
  content.registration = field == Registration || field == RegistrationWords ? word : "R-123";
  content.clients = {{"Ada Lovell", "07700 900123", "ada@example.com"}};
  const std::vector<Executor> executors = {{1, field == ExecutorName ? word : "Bo"}};
  test::TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto drawn = draw_contact_list(content, executors);
    auto locked = drawn ? protect_pdf(drawn->bytes, "ABCD-EFGH-JKMN-PQRS", std::string(64, 'a')) : std::unexpected(drawn.error());
    if (!locked) {
      state.SkipWithError(locked.error().detail.c_str());
      break;
    }
    test::write_bytes(dir.file("list.pdf"), *locked);
    if (!verify_saved_pdf(dir.file("list.pdf"), "ABCD-EFGH-JKMN-PQRS", drawn->pages)) state.SkipWithError("read back");
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (field == None) baseline_ms = ms;
  if (baseline_ms > 0) state.counters["ratio"] = ms / baseline_ms;
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_Baseline_ShortTexts(benchmark::State& state) { write_list(state, None, 0); }
BENCHMARK(BM_Baseline_ShortTexts)->Unit(benchmark::kMillisecond);

void BM_Registration(benchmark::State& state) { write_list(state, Registration, static_cast<size_t>(state.range(0))); }
BENCHMARK(BM_Registration)->Arg(200 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_RegistrationWords(benchmark::State& state) {
  write_list(state, RegistrationWords, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_RegistrationWords)->Arg(200 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_ExecutorName(benchmark::State& state) { write_list(state, ExecutorName, static_cast<size_t>(state.range(0))); }
BENCHMARK(BM_ExecutorName)->Arg(200 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
