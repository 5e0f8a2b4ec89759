// The executors' lists. Targets: a refresh pass that finds nothing changed,
// 10 lists over 2,000 clients, under 5 ms (it runs every 4 seconds for the
// life of the application); writing one list of 200 clients (draw, encrypt,
// read back, rename) under 150 ms, with the three parts measured apart. The
// baseline is counting the contacts on the same database.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "app/executor_lists.h"
#include "bench_practice.h"
#include "db/db.h"
#include "db/settings.h"
#include "executor/contact_list.h"
#include "executor/folders.h"
#include "executor/store.h"
#include "pdf/pdf.h"

namespace orrimel {
namespace {

namespace fs = std::filesystem;

// The base supplies the database and application state; `home` is a temporary home folder, so the
// lists' folders are made there and go away with it.
struct Practice : test::BenchPractice {
  test::TempDir home;

  Practice() {
    // Set before any list is added or folder made, and for the whole process.
    setenv("HOME", home.path().c_str(), 1);
    Db& db = *app.db.db;
    // Label 1 is on all 2,000 clients and label 2 on the first 200 only, so one database serves
    // both the full refresh pass and the 200-client list. Mobiles are padded to five digits:
    // client 42 gets "07700 900042".
    test::exec(db, R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contacts (id, first_name, last_name, mobile, default_fee, fee_currency, source)
  SELECT i, 'First' || (i * 7919 % 2000), 'Last' || i, '07700 9' || printf('%05d', i), '80', 'GBP', 'typed' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contact_emails (contact_id, email, is_primary) SELECT i, 'c' || i || '@example.org', 1 FROM n;
INSERT INTO labels (id, name, colour, applies_to) VALUES (1, 'Current clients', 'teal', 'contact'),
  (2, 'Two hundred', 'blue', 'contact');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO contact_labels (contact_id, label_id) SELECT i, 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO contact_labels (contact_id, label_id) SELECT i, 2 FROM n;
COMMIT;
)");
    (void)put_setting(db, ChangeSource::Typed, "executor_provider", "icloud");
    (void)put_setting(db, ChangeSource::Typed, "executor_label_ids", "1");
    (void)put_setting(db, ChangeSource::Typed, "executor_therapist_name", "Dr Ann Lee");
    // Each executor gets a list and a folder of its own under the iCloud root: "Executor 0" writes
    // to "List 0", and so on. The file name is built from the same therapist name as the setting
    // above; with another name the pass would look for a file that is not there.
    for (int i = 0; i < 10; ++i) {
      auto id = test::call_command(app, "add_executor_list", {{"name", "Executor " + std::to_string(i)}});
      const fs::path folder = home.path() / ICLOUD_ROOT_PATH / ("List " + std::to_string(i));
      fs::create_directories(folder);
      // A file stands in for each written list, so the pass only checks it.
      std::ofstream(folder / contact_list_file_name("Dr Ann Lee")) << "x";
      (void)update_list_folder(db, (**id).get<int64_t>(), folder.string());
    }
  }
};

Practice& practice() {
  static Practice p;
  return p;
}

void BM_Baseline_CountContacts(benchmark::State& state) {
  Practice& p = practice();
  for (auto _ : state) benchmark::DoNotOptimize(test::count(*p.app.db.db, "SELECT count(*) FROM contacts"));
}
BENCHMARK(BM_Baseline_CountContacts)->Unit(benchmark::kMillisecond);

// A periodic pass over 10 lists and 2,000 clients that writes nothing: the
// fingerprints of the last written files are those of the lists now.
void BM_RefreshPassNothingChanged(benchmark::State& state) {
  // The library may call this function several times while it settles the number of iterations, so
  // the preparation up to the timed loop must be repeatable. It is not part of the measured time.
  Practice& p = practice();
  // An ordinary pass first, run before the writer's lock is taken below.
  refresh_executor_lists(p.app, RefreshMode::Periodic);
  {
    // What a pass that wrote every list would have recorded.
    std::lock_guard lock(p.app.executor_writer_mutex);
    ExecutorWriterState& writer = p.app.executor_writer;
    ContactListContent content;
    {
      // The writer's lock is taken first and the database lock inside it. The database lock covers
      // only the reads and is free again before the fingerprints are computed.
      std::lock_guard db_lock(p.app.db.mutex);
      Db& db = *p.app.db.db;
      // The content has to equal what the pass builds for itself, down to the curly quotes around
      // the label's name. A difference in any fingerprinted part would make the lists look
      // changed, and the loop would then time writing instead of checking.
      content.labels = "\u201cCurrent clients\u201d";
      content.therapist_name = "Dr Ann Lee";
      content.clients = list_client_rows(*load_list_clients(db, {1}));
      content.lists = *load_executor_lists(db);
    }
    const Fingerprint print = content_fingerprint(content);
    writer.pending_fingerprint = print;
    writer.seen = true;
    writer.needs_rewrite = false;
    for (const ExecutorList& list : content.lists) {
      // A list's fingerprint is made from the content's print, the file name, the executors'
      // names, the folder and the password, so each has to be the value the pass will use. at()
      // throws when no password is cached for the list, so the cache must be filled by this point.
      writer.written_fingerprints[list.id] = list_fingerprint(print, contact_list_file_name("Dr Ann Lee"),
                                                              join_names(list.executors), *list.folder,
                                                              writer.password_cache.at(list.id));
    }
  }
  // Both locks from the block above have been released by now.
  for (auto _ : state) refresh_executor_lists(p.app, RefreshMode::Periodic);
  // After the timing, an error left behind by a pass marks the benchmark as failed, so a pass that
  // stopped early is not reported as a quick one.
  std::lock_guard lock(p.app.executor_writer_mutex);
  if (!p.app.executor_writer.list_errors.empty() || p.app.executor_writer.problem) state.SkipWithError("errors");
}
BENCHMARK(BM_RefreshPassNothingChanged)->Unit(benchmark::kMillisecond);

// The pass's two largest parts, apart: reading the 2,000 clients, and the
// content fingerprint over them.
void BM_RefreshPart_LoadClients(benchmark::State& state) {
  Practice& p = practice();
  for (auto _ : state) {
    std::lock_guard lock(p.app.db.mutex);
    // Argument 0 times the load alone and argument 1 the load plus list_client_rows; the
    // difference between the two results is the cost of building the rows. Both include taking the
    // database lock.
    if (state.range(0)) {
      benchmark::DoNotOptimize(list_client_rows(*load_list_clients(*p.app.db.db, {1})));
    } else {
      benchmark::DoNotOptimize(load_list_clients(*p.app.db.db, {1}));
    }
  }
}
BENCHMARK(BM_RefreshPart_LoadClients)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RefreshPart_Fingerprint(benchmark::State& state) {
  Practice& p = practice();
  // Only the clients are filled in. Labels, therapist name and lists stay empty, so the result is
  // the cost of the 2,000 rows.
  ContactListContent content;
  {
    std::lock_guard lock(p.app.db.mutex);
    content.clients = list_client_rows(*load_list_clients(*p.app.db.db, {1}));
  }
  for (auto _ : state) benchmark::DoNotOptimize(content_fingerprint(content));
}
BENCHMARK(BM_RefreshPart_Fingerprint)->Unit(benchmark::kMillisecond);

// The content of the 200-client list, returned by value so that callers can work on it without the
// database lock. `lists` stays empty.
ContactListContent two_hundred() {
  Practice& p = practice();
  ContactListContent content;
  std::lock_guard lock(p.app.db.mutex);
  content.labels = "\u201cTwo hundred\u201d";
  content.therapist_name = "Dr Ann Lee";
  content.clients = list_client_rows(*load_list_clients(*p.app.db.db, {2}));
  return content;
}

void BM_List200_Draw(benchmark::State& state) {
  // Loaded before the loop, so the database read is not counted as drawing.
  const ContactListContent content = two_hundred();
  for (auto _ : state) benchmark::DoNotOptimize(draw_contact_list(content, {{1, "Bo"}}));
}
BENCHMARK(BM_List200_Draw)->Unit(benchmark::kMillisecond);

void BM_List200_Encrypt(benchmark::State& state) {
  // Drawn once; each iteration encrypts the same bytes and writes nothing to disk.
  const auto drawn = draw_contact_list(two_hundred(), {{1, "Bo"}});
  for (auto _ : state) benchmark::DoNotOptimize(protect_pdf(drawn->bytes, "ABCD-EFGH-JKMN-PQRS", std::string(64, 'a')));
}
BENCHMARK(BM_List200_Encrypt)->Unit(benchmark::kMillisecond);

void BM_List200_ReadBack(benchmark::State& state) {
  test::TempDir dir;
  const auto drawn = draw_contact_list(two_hundred(), {{1, "Bo"}});
  // The password here and in the check below must be the same, and the page count expected is the
  // one the drawing reported.
  const auto locked = protect_pdf(drawn->bytes, "ABCD-EFGH-JKMN-PQRS", std::string(64, 'a'));
  // Written once, so the iterations after that normally read it from the system's file cache and
  // not from the disk.
  test::write_bytes(dir.file("list.pdf"), *locked);
  for (auto _ : state) {
    if (!verify_saved_pdf(dir.file("list.pdf"), "ABCD-EFGH-JKMN-PQRS", drawn->pages)) state.SkipWithError("check");
  }
}
BENCHMARK(BM_List200_ReadBack)->Unit(benchmark::kMillisecond);

// The whole write: draw, encrypt, record and working file, sync, read back, rename.
void BM_List200_Write(benchmark::State& state) {
  Practice& p = practice();
  const ContactListContent content = two_hundred();
  // Every iteration writes to this one folder, so from the second on the previous iteration's list
  // is already there, as it is when a real list is refreshed.
  const fs::path folder = p.home.path() / ICLOUD_ROOT_PATH / "Two hundred";
  fs::create_directories(folder);
  for (auto _ : state) {
    auto written = write_contact_list_pdf(p.home.path(), content, {{1, "Bo"}}, folder.string(), "ABCD-EFGH-JKMN-PQRS", {});
    if (!written) state.SkipWithError(written.error().c_str());
  }
}
BENCHMARK(BM_List200_Write)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orrimel

// Each benchmark fetches the shared practice itself, so a filter that runs just one of them still
// works.
BENCHMARK_MAIN();
