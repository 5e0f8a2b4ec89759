// Benchmarks of the encrypted store: walking the change log, one sealed
// write batch, and opening plus checking a large database.
//
// Each database is built once per run in a temporary folder on the real
// file system (so synchronous = FULL pays for a real flush) and removed at
// exit. Ratios compare against a baseline measured in the same run:
//   - verify_change_log against a bare loop of the same SHA-256 links over
//     the same bytes (digest fetched once, one reused context) on one
//     thread, timed just before each walk (also with each entry's parts
//     gathered into one buffer, as the walk hashes them), and the walk shared out over 2,
//     4, 8 and one part per core against the walk on one connection;
//   - a sealed one-row write batch against the same statements in a bare
//     transaction without the seal.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/batch.h"
#include "db/chain.h"
#include "db/db.h"
#include "db/statement.h"
#include "support/store_fixture.h"

namespace orrimel {
namespace {

using test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int64_t CHAIN_ENTRIES = 100'000;
constexpr int64_t LARGE_DB_BYTES = 50'000'000;

// Setup failures end the run with the store's text.
template <typename T>
T must(DbResult<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s failed: %s\n", what, db_error_message(result.error()).c_str());
    std::exit(2);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// One contact, and a note belonging to it.
constexpr std::string_view INSERT_CONTACT =
    "INSERT INTO contacts (first_name, last_name) VALUES ('Bench', 'Client')";
constexpr std::string_view INSERT_NOTE =
    "INSERT INTO notes (contact_id, title, body) VALUES (?1, ?2, ?3)";

int64_t add_contact(Db& db) {
  return must(write_batch(db, ChangeSource::Typed, [](Db& db) -> DbResult<int64_t> {
                auto done = execute(db.connection(), INSERT_CONTACT);
                if (!done) return db_fail(done.error());
                return sqlite3_last_insert_rowid(db.connection());
              }),
              "adding a contact");
}

// Inserts `count` notes in one write batch; `body(i)` gives each body.
template <typename Body>
void add_notes(Db& db, int64_t contact, int64_t count, Body&& body) {
  must(write_batch(db, ChangeSource::Typed,
                   [&](Db& db) -> DbResult<int64_t> {
                     auto insert = Statement::prepare(db.connection(), INSERT_NOTE);
                     if (!insert) return db_fail(insert.error());
                     for (int64_t i = 0; i < count; ++i) {
                       std::string text = body(i);
                       insert->reset();
                       insert->bind_all({contact, "Session note", text});
                       auto done = insert->run();
                       if (!done) return db_fail(done.error());
                     }
                     return count;
                   }),
       "adding notes");
}

int64_t change_log_entries(Db& db) {
  return must(query_int64(db.connection(), "SELECT count(*) FROM change_log"),
              "counting the change log");
}

// The columns the walk reads, in its order.
constexpr std::string_view CHAIN_QUERY =
    "SELECT id, at, table_name, row_id, action, fields, before, after, source, batch_id, "
    "erased, content_hash, prev_hash, hash FROM change_log ORDER BY id";

// The bytes of one change_log entry as the walk hashes them.
struct Link {
  std::string id, at, table_name, row_id, action, source, batch_id, fields;
  std::string before, after;  // NULL_PART for NULL
  std::string content_hash, prev_hash;
};

// A database whose change log has exactly CHAIN_ENTRIES sealed entries,
// built in batches of 10,000 notes, and the entries' bytes in memory.
struct ChainDatabase {
  TempDir dir;
  std::filesystem::path path = dir.file("chain.db");
  std::vector<Link> links;

  ChainDatabase() {
    auto start = Clock::now();
    {
      Db db = test::open_test_db(path);
      int64_t contact = add_contact(db);
      int64_t next = 0;
      for (;;) {
        int64_t missing = CHAIN_ENTRIES - change_log_entries(db);
        if (missing <= 0) break;
        add_notes(db, contact, std::min<int64_t>(missing, 10'000), [&](int64_t) {
          return "Client spoke about the week; plan reviewed, next steps agreed. Entry " +
                 std::to_string(next++) + ".";
        });
      }
      load_links(db);
    }
    std::fprintf(stderr, "chain database: %zu entries, %.1f MB, built in %.1f s\n", links.size(),
                 static_cast<double>(std::filesystem::file_size(path)) / 1e6, seconds_since(start));
  }

  void load_links(Db& db) {
    auto select = must(Statement::prepare(db.connection(), CHAIN_QUERY), "reading the change log");
    while (must(select.step(), "reading the change log")) {
      auto or_null = [&](int i) {
        return select.column_is_null(i) ? std::string(NULL_PART) : select.column_text(i);
      };
      links.push_back(Link{std::to_string(select.column_int64(0)), select.column_text(1),
                           select.column_text(2), std::to_string(select.column_int64(3)),
                           select.column_text(4), select.column_text(8), select.column_text(9),
                           select.column_text(5), or_null(6), or_null(7), select.column_text(11),
                           select.column_text(12)});
    }
  }
};

ChainDatabase& chain_database() {
  static ChainDatabase database;
  return database;
}

// The ceiling: the same two length-prefixed SHA-256 digests per entry as
// the walk (content, then link) over the same bytes, with the digest
// fetched once and one context reused, and nothing else.
class BareChainHasher {
 public:
  BareChainHasher() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), ctx_(EVP_MD_CTX_new()) {
    if (md_ == nullptr || ctx_ == nullptr) std::abort();
  }
  ~BareChainHasher() {
    EVP_MD_CTX_free(ctx_);
    EVP_MD_free(md_);
  }
  BareChainHasher(const BareChainHasher&) = delete;
  BareChainHasher& operator=(const BareChainHasher&) = delete;

  // Answers a fold of every digest so that none can be left out. Gathered:
  // each entry's parts and prefixes are first copied into one buffer and
  // hashed in one call, as the walk does; otherwise each prefix and part is
  // its own call.
  unsigned walk(const std::vector<Link>& links, bool gathered = false) {
    unsigned fold = 0;
    for (const Link& l : links) {
      fold ^= digest({l.before, l.after}, gathered);
      fold ^= digest({l.prev_hash, l.id, l.at, l.table_name, l.row_id, l.action, l.source,
                      l.batch_id, l.fields, l.content_hash},
                     gathered);
    }
    return fold;
  }

 private:
  unsigned digest(std::initializer_list<std::string_view> parts, bool gathered) {
    EVP_DigestInit_ex(ctx_, md_, nullptr);
    buffer_.clear();
    for (std::string_view part : parts) {
      unsigned char length[8];
      uint64_t n = part.size();
      for (int i = 7; i >= 0; --i, n >>= 8) length[i] = static_cast<unsigned char>(n);
      if (gathered) {
        buffer_.append(reinterpret_cast<const char*>(length), sizeof length).append(part);
        continue;
      }
      EVP_DigestUpdate(ctx_, length, sizeof length);
      if (!part.empty()) EVP_DigestUpdate(ctx_, part.data(), part.size());
    }
    if (gathered) EVP_DigestUpdate(ctx_, buffer_.data(), buffer_.size());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx_, out, &size);
    return out[0] | out[31] << 8;
  }

  std::string buffer_;

  EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

// Per-call seconds of each baseline, kept across its repetitions so that
// the measured benchmark can state its ratio.
std::vector<double> read_chain_seconds;

void BM_bare_sha256_chain(benchmark::State& state) {
  const auto& links = chain_database().links;
  BareChainHasher hasher;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hasher.walk(links));
  }
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(links.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["links_per_s"] = benchmark::Counter(
      2.0 * static_cast<double>(links.size()), benchmark::Counter::kIsIterationInvariantRate);
  size_t bytes = 0;
  for (const Link& l : links) {
    for (const std::string* part : {&l.id, &l.at, &l.table_name, &l.row_id, &l.action, &l.source,
                                    &l.batch_id, &l.fields, &l.before, &l.after, &l.content_hash,
                                    &l.prev_hash}) {
      bytes += part->size();
    }
  }
  state.counters["bytes_per_entry"] =
      static_cast<double>(bytes) / static_cast<double>(links.size());
}

// The engine's share of the walk: the same query over the same file (every
// page read and decrypted), every column fetched, nothing hashed.
void BM_change_log_read_only(benchmark::State& state) {
  Db db = test::open_test_db(chain_database().path);
  for (auto _ : state) {
    auto start = Clock::now();
    auto select = must(Statement::prepare(db.connection(), CHAIN_QUERY), "change log query");
    int64_t bytes = 0;
    while (must(select.step(), "change log query")) {
      for (int i = 0; i < select.column_count(); ++i) {
        bool integer = i == 0 || i == 3 || i == 10;  // id, row_id, erased
        bytes += integer ? select.column_int64(i) : static_cast<int64_t>(select.column_view(i).size());
      }
    }
    benchmark::DoNotOptimize(bytes);
    read_chain_seconds.push_back(seconds_since(start));
  }
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(CHAIN_ENTRIES), benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<double> one_connection_seconds;

// Times `walk(db)` per call into `seconds`; false when a walk failed.
template <typename Walk>
bool time_walks(benchmark::State& state, Walk&& walk, std::vector<double>& seconds) {
  Db db = test::open_test_db(chain_database().path);
  for (auto _ : state) {
    auto start = Clock::now();
    auto report = walk(db);
    seconds.push_back(seconds_since(start));
    if (!report || !report->ok || report->entries != CHAIN_ENTRIES) {
      state.SkipWithError("the change log did not verify");
      return false;
    }
  }
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(CHAIN_ENTRIES), benchmark::Counter::kIsIterationInvariantRate);
  return true;
}

DbResult<ChainReport> walk_on_connection(Db& db) { return verify_change_log(db.connection()); }

// The walk on the bench's connection alone: the baseline of the shared walk.
void BM_verify_change_log_one_connection(benchmark::State& state) {
  time_walks(state, walk_on_connection, one_connection_seconds);
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The walk as the overview and the file check run it: its id range shared
// out over read-only connections, one for each core. Each iteration first
// times the bare hashing of the same links, so that every walk has its
// baseline measured moments before it (on a shared machine the speed of a
// core drifts from second to second); the ratio is of the two medians.
void BM_verify_change_log(benchmark::State& state) {
  ChainDatabase& chain = chain_database();
  BareChainHasher hasher;
  Db db = test::open_test_db(chain.path);
  std::vector<double> bare, gathered, walks;
  // The faster of two runs: the first after a walk finds the links out of
  // the processor's caches.
  auto time_bare = [&](bool gather) {
    double best = 0;
    for (int i = 0; i < 2; ++i) {
      auto start = Clock::now();
      benchmark::DoNotOptimize(hasher.walk(chain.links, gather));
      double seconds = seconds_since(start);
      best = i == 0 ? seconds : std::min(best, seconds);
    }
    return best;
  };
  for (auto _ : state) {
    state.PauseTiming();
    bare.push_back(time_bare(false));
    gathered.push_back(time_bare(true));
    state.ResumeTiming();
    auto start = Clock::now();
    auto report = verify_change_log(db.connection(), db.key());
    walks.push_back(seconds_since(start));
    if (!report || !report->ok || report->entries != CHAIN_ENTRIES) {
      state.SkipWithError("the change log did not verify");
      return;
    }
  }
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(CHAIN_ENTRIES), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cores"] = usable_cores();
  state.counters["bare_sha_ms"] = median(bare) * 1e3;
  state.counters["x_sha_ceiling"] = median(walks) / median(bare);
  // Against the same digests with each entry's parts gathered into one
  // buffer, as the walk hashes them: the stricter floor.
  state.counters["gathered_sha_ms"] = median(gathered) * 1e3;
  state.counters["x_gathered_sha"] = median(walks) / median(gathered);
  // What the walk costs beyond reading the entries and hashing them.
  if (!read_chain_seconds.empty()) {
    state.counters["x_read_plus_sha"] =
        median(walks) / (median(read_chain_seconds) + median(bare));
  }
}

// The walk over a given number of parts against the walk on the connection
// alone, each iteration timing both; cpu_ms is the process's CPU time per
// shared walk, beside one_cpu_ms for the walk alone, so the table shows
// how the parts' work adds up as well as how long they take.
void BM_verify_change_log_parts(benchmark::State& state) {
  const ChainWalkSplit split{.parts = static_cast<int>(state.range(0)), .min_entries_per_part = 1};
  Db db = test::open_test_db(chain_database().path);
  std::vector<double> one, one_cpu, shared, shared_cpu;
  for (auto _ : state) {
    state.PauseTiming();
    auto one_start = Clock::now();
    double cpu_start = process_cpu_seconds();
    auto alone = verify_change_log(db.connection());
    one_cpu.push_back(process_cpu_seconds() - cpu_start);
    one.push_back(seconds_since(one_start));
    state.ResumeTiming();
    auto start = Clock::now();
    cpu_start = process_cpu_seconds();
    auto report = verify_change_log(db.connection(), db.key(), split);
    shared_cpu.push_back(process_cpu_seconds() - cpu_start);
    shared.push_back(seconds_since(start));
    if (!alone || !report || !report->ok || report->entries != CHAIN_ENTRIES) {
      state.SkipWithError("the change log did not verify");
      return;
    }
  }
  state.counters["one_ms"] = median(one) * 1e3;
  state.counters["one_cpu_ms"] = median(one_cpu) * 1e3;
  state.counters["cpu_ms"] = median(shared_cpu) * 1e3;
  state.counters["x_one_connection"] = median(shared) / median(one);
}

// A copy of the chain database (a realistic change log behind the new
// entry) for each write benchmark, so that one's unsealed entries never
// reach the other's seal.
struct WriteDatabase {
  TempDir dir;
  std::filesystem::path path = dir.file("write.db");
  std::unique_ptr<Db> db;
  int64_t contact = 0;

  WriteDatabase() {
    std::filesystem::copy_file(chain_database().path, path);
    db = std::make_unique<Db>(test::open_test_db(path));
    contact = must(query_int64(db->connection(), "SELECT min(id) FROM contacts"), "contact");
  }
};

DbResult<int64_t> insert_one_note(Db& db, int64_t contact) {
  return execute(db.connection(), INSERT_NOTE, {contact, "Session note", "Short note."});
}

// The statements of a one-row write batch without the seal.
DbResult<void> bare_transaction(Db& db, int64_t contact) {
  sqlite3* c = db.connection();
  auto begun = exec_script(c, "BEGIN DEFERRED");
  if (!begun) return begun;
  auto fail = [&](DbError error) {
    rollback_if_open(c);
    return db_fail(std::move(error));
  };
  auto id = new_batch_id();
  if (!id) return fail(id.error());
  auto set = set_change_source(c, "typed", *id);
  if (!set) return fail(set.error());
  auto inserted = insert_one_note(db, contact);
  if (!inserted) return fail(inserted.error());
  auto reset = reset_change_source(c);
  if (!reset) return fail(reset.error());
  auto committed = exec_script(c, "COMMIT");
  if (!committed) return fail(committed.error());
  return {};
}

DbResult<int64_t> sealed_batch(Db& db, int64_t contact) {
  return write_batch(db, ChangeSource::Typed,
                     [&](Db& db) { return insert_one_note(db, contact); });
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and CPU seconds of each write. The wall time is mostly the flush of
// synchronous = FULL; the CPU time shows the seal's own work.
struct WriteTimes {
  std::vector<double> wall, cpu;
  DbResult<void> time(auto&& write, Db& db, int64_t contact) {
    auto start = Clock::now();
    double cpu_start = thread_cpu_seconds();
    auto done = write(db, contact);
    cpu.push_back(thread_cpu_seconds() - cpu_start);
    wall.push_back(seconds_since(start));
    if (!done) return db_fail(done.error());
    return {};
  }
};
WriteTimes bare_writes;

void time_writes(benchmark::State& state, auto&& write, WriteTimes& times) {
  WriteDatabase database;
  if (must(query_optional_text(database.db->connection(), "PRAGMA synchronous"), "synchronous")
          .value_or("") != "2") {
    state.SkipWithError("synchronous is not FULL");
    return;
  }
  for (auto _ : state) {
    if (!times.time(write, *database.db, database.contact)) {
      state.SkipWithError("the write failed");
      return;
    }
  }
  state.counters["median_ms"] = median(times.wall) * 1e3;
}

void BM_bare_transaction_one_row(benchmark::State& state) {
  time_writes(state, bare_transaction, bare_writes);
}

void BM_write_batch_one_row_sealed(benchmark::State& state) {
  if (bare_writes.wall.empty()) {  // the baseline was filtered out: measure it here
    WriteDatabase database;
    for (int i = 0; i < 200; ++i) {
      must(bare_writes.time(bare_transaction, *database.db, database.contact), "bare write");
    }
  }
  WriteTimes sealed;
  time_writes(state, sealed_batch, sealed);
  double wall = median(sealed.wall), bare_wall = median(bare_writes.wall);
  state.counters["x_bare"] = wall / bare_wall;
  state.counters["seal_extra_ms"] = (wall - bare_wall) * 1e3;
  state.counters["seal_extra_cpu_ms"] = (median(sealed.cpu) - median(bare_writes.cpu)) * 1e3;
}

// A database of at least LARGE_DB_BYTES: notes of about 4 KB of random
// words, 500 to a batch (each note's text is also in its change_log entry).
struct LargeDatabase {
  TempDir dir;
  std::filesystem::path path = dir.file("large.db");

  LargeDatabase() {
    auto start = Clock::now();
    std::mt19937_64 random(20261221);
    auto words = [&](int64_t) {
      std::string text;
      text.reserve(4200);
      while (text.size() < 4000) {
        size_t length = 2 + random() % 9;
        for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + random() % 26));
        text.push_back(random() % 12 == 0 ? '\n' : ' ');
      }
      return text;
    };
    {
      Db db = test::open_test_db(path);
      int64_t contact = add_contact(db);
      while (size_bytes(db) < LARGE_DB_BYTES) add_notes(db, contact, 500, words);
    }
    std::fprintf(stderr, "large database: %.1f MB built in %.1f s\n",
                 static_cast<double>(std::filesystem::file_size(path)) / 1e6,
                 seconds_since(start));
  }

  static int64_t size_bytes(Db& db) {
    return must(query_int64(db.connection(), "SELECT page_count * page_size FROM "
                                             "pragma_page_count(), pragma_page_size()"),
                "database size");
  }
};

void BM_open_and_check_50mb(benchmark::State& state) {
  static LargeDatabase database;
  const DatabaseKey key = test::fixed_key();
  std::vector<double> open_seconds, check_seconds;
  for (auto _ : state) {
    auto start = Clock::now();
    auto db = open_and_migrate(database.path, key);
    open_seconds.push_back(seconds_since(start));
    auto check_start = Clock::now();
    auto checked = check_database_file(database.path, key);
    check_seconds.push_back(seconds_since(check_start));
    if (!db || !checked) {
      state.SkipWithError("open or check failed");
      return;
    }
  }
  state.counters["open_ms"] = median(open_seconds) * 1e3;
  state.counters["check_ms"] = median(check_seconds) * 1e3;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(database.path)) / 1e6;
}

BENCHMARK(BM_bare_sha256_chain)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_change_log_read_only)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_verify_change_log_one_connection)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_verify_change_log)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_verify_change_log_parts)->Arg(2)->Arg(4)->Arg(8)->Arg(usable_cores())
    ->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_bare_transaction_one_row)->Unit(benchmark::kMillisecond)->Iterations(200)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_write_batch_one_row_sealed)->Unit(benchmark::kMillisecond)->Iterations(200)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_open_and_check_50mb)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace orrimel

BENCHMARK_MAIN();
