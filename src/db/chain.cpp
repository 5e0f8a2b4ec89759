#include "db/chain.h"

#include <openssl/evp.h>
#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/json.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"

namespace orrimel {

namespace {

// The digest is fetched once for the process; a context is kept per thread.
const EVP_MD* sha256() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

// A SHA-256 digest as raw bytes.
using Digest = std::array<uint8_t, 32>;

struct DigestContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

// The length as an unsigned 64-bit big-endian integer, at out[0..7].
void put_length(uint8_t* out, uint64_t n) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(n & 0xff);
    n >>= 8;
  }
}

// Short parts and the length prefixes are gathered into one buffer and
// given to the digest together: every call into the digest has a fixed
// cost, and one entry's parts and prefixes would be twenty-four calls.
void digest_into(const std::string_view* parts, size_t count, Digest& out) {
  thread_local DigestContext context;
  const EVP_MD* md = sha256();
  if (md == nullptr || context.ctx == nullptr || EVP_DigestInit_ex(context.ctx, md, nullptr) != 1) {
    // The digest is part of libcrypto's default provider; without it nothing
    // of the chain can be trusted.
    std::abort();
  }
  uint8_t gathered[2048];
  size_t used = 0;
  auto flush = [&] {
    if (used > 0) EVP_DigestUpdate(context.ctx, gathered, used);
    used = 0;
  };
  for (size_t i = 0; i < count; ++i) {
    const std::string_view part = parts[i];
    if (sizeof gathered - used < 8) flush();
    put_length(gathered + used, part.size());
    used += 8;
    if (part.size() <= sizeof gathered - used) {
      if (!part.empty()) std::memcpy(gathered + used, part.data(), part.size());
      used += part.size();
    } else {
      flush();
      EVP_DigestUpdate(context.ctx, part.data(), part.size());
    }
  }
  flush();
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.ctx, out.data(), &size);
}

void digest_into(std::initializer_list<std::string_view> parts, Digest& out) {
  digest_into(parts.begin(), parts.size(), out);
}

std::string digest_of(const std::string_view* parts, size_t count) {
  Digest out;
  digest_into(parts, count, out);
  return hex_lower(std::span<const uint8_t>(out));
}

// Values of different kinds differ; an integer and a number with a fraction
// differ even when equal in value.
bool same_json(const Json& a, const Json& b) {
  auto kind = [](const Json& v) {
    if (v.is_number_integer()) return 100;  // signed and unsigned alike
    return static_cast<int>(v.type());
  };
  if (kind(a) != kind(b)) return false;
  if (a.is_number_integer()) {
    if (a.is_number_unsigned() && b.is_number_unsigned()) {
      return a.get<uint64_t>() == b.get<uint64_t>();
    }
    if (a.is_number_unsigned() || b.is_number_unsigned()) return false;  // one is negative
    return a.get<int64_t>() == b.get<int64_t>();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same_json(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

Json object_or_empty(const std::optional<std::string>& text) {
  if (!text) return Json::object();
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Json::object();
  return parsed;
}

std::string_view or_null_part(const std::optional<std::string>& v) {
  return v ? std::string_view(*v) : NULL_PART;
}

std::string_view or_empty(const std::optional<std::string>& v) {
  return v ? std::string_view(*v) : std::string_view();
}

}  // namespace

std::string hash_parts(std::initializer_list<std::string_view> parts) {
  return digest_of(parts.begin(), parts.size());
}

std::string hash_parts(std::span<const std::string_view> parts) {
  return digest_of(parts.data(), parts.size());
}

std::vector<std::string> changed_fields(const std::optional<std::string>& before,
                                        const std::optional<std::string>& after) {
  Json old_row = object_or_empty(before);
  Json new_row = object_or_empty(after);
  std::vector<std::string> keys;
  for (auto it = old_row.begin(); it != old_row.end(); ++it) keys.push_back(it.key());
  for (auto it = new_row.begin(); it != new_row.end(); ++it) keys.push_back(it.key());
  // std::string compares by char; compare as unsigned bytes.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::string> changed;
  for (auto& key : keys) {
    auto a = old_row.find(key);
    auto b = new_row.find(key);
    if (a == old_row.end() || b == new_row.end() || !same_json(*a, *b)) {
      changed.push_back(std::move(key));
    }
  }
  return changed;
}

DbResult<int64_t> seal_change_log(sqlite3* connection) {
  auto kept = query_optional_text(connection, "SELECT source FROM app_context WHERE id = 1");
  if (!kept) return db_fail(kept.error());
  auto to_seal = execute(connection, "UPDATE app_context SET source = 'seal' WHERE id = 1");
  if (!to_seal) return db_fail(to_seal.error());

  auto last = query_optional_text(
      connection, "SELECT hash FROM change_log WHERE hash IS NOT NULL ORDER BY id DESC LIMIT 1");
  if (!last) return db_fail(last.error());
  std::string prev = last->value_or(std::string(CHAIN_GENESIS));

  struct Row {
    int64_t id;
    std::string at, table_name, row_id, action;
    std::optional<std::string> before, after, source, batch_id;
  };
  std::vector<Row> rows;
  {
    auto select = Statement::prepare(
        connection,
        "SELECT id, at, table_name, row_id, action, before, after, source, batch_id "
        "FROM change_log WHERE hash IS NULL ORDER BY id");
    if (!select) return db_fail(select.error());
    for (;;) {
      auto more = select->step();
      if (!more) return db_fail(more.error());
      if (!*more) break;
      rows.push_back(Row{select->column_int64(0), select->column_text(1), select->column_text(2),
                         std::to_string(select->column_int64(3)), select->column_text(4),
                         select->column_optional_text(5), select->column_optional_text(6),
                         select->column_optional_text(7), select->column_optional_text(8)});
    }
  }

  auto update = Statement::prepare(
      connection,
      "UPDATE change_log SET fields = ?1, content_hash = ?2, prev_hash = ?3, hash = ?4 "
      "WHERE id = ?5");
  if (!update) return db_fail(update.error());
  for (const auto& row : rows) {
    std::string fields;
    try {
      fields = Json(changed_fields(row.before, row.after)).dump();
    } catch (const Json::exception& e) {
      return db_fail(DbError::json(e.what()));
    }
    std::string content_hash = hash_parts({or_null_part(row.before), or_null_part(row.after)});
    std::string id = std::to_string(row.id);
    std::string hash = hash_parts({prev, id, row.at, row.table_name, row.row_id, row.action,
                                   or_empty(row.source), or_empty(row.batch_id), fields,
                                   content_hash});
    update->reset();
    update->bind_all({fields, content_hash, prev, hash, row.id});
    auto done = update->run();
    if (!done) return db_fail(done.error());
    prev = std::move(hash);
  }

  auto restore =
      execute(connection, "UPDATE app_context SET source = ?1 WHERE id = 1", {*kept});
  if (!restore) return db_fail(restore.error());
  return static_cast<int64_t>(rows.size());
}

namespace {

// The columns of a walk, in the order check_entry reads them.
#define CHAIN_COLUMNS                                                                      \
  "SELECT id, at, table_name, row_id, action, fields, before, after, source, batch_id, " \
  "erased, content_hash, prev_hash, hash FROM change_log "

constexpr std::string_view WALK_ALL = CHAIN_COLUMNS "ORDER BY id";
constexpr std::string_view WALK_RANGE = CHAIN_COLUMNS "WHERE id >= ?1 AND id <= ?2 ORDER BY id";
#undef CHAIN_COLUMNS

// The hash stored in the last entry before a part's range. When every
// entry before the range checks, it is the hash the walk computed for that
// entry: the part's first entry is checked against it.
constexpr std::string_view LINK_BEFORE =
    "SELECT hash FROM change_log WHERE id < ?1 ORDER BY id DESC LIMIT 1";

// What a walk over a run of consecutive entries found.
struct RunReport {
  int64_t entries = 0;
  int64_t erased = 0;
  std::optional<int64_t> bad_id;
  const char* problem = nullptr;
};

// Reads a stored hash: exactly 64 lower-case hexadecimal characters, as the
// seal writes it. Any other text (upper-case letters included) answers
// false, so it matches no digest.
bool decode_hash(std::string_view text, Digest& out) {
  static constexpr auto VALUES = [] {
    std::array<int8_t, 256> v{};
    v.fill(-1);
    for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<int8_t>(c - 'a' + 10);
    return v;
  }();
  if (text.size() != 2 * out.size()) return false;
  int bad = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    int high = VALUES[static_cast<unsigned char>(text[2 * i])];
    int low = VALUES[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= high | low;  // negative once any character is not a digit
    out[i] = static_cast<uint8_t>(((high & 0x0f) << 4) | (low & 0x0f));
  }
  return bad >= 0;
}

// True when the stored hash text is the digest written as the seal writes it.
bool stored_hash_is(std::string_view text, const Digest& digest) {
  Digest stored;
  return decode_hash(text, stored) && stored == digest;
}

// What the next entry's prev_hash must be: the genesis label before the
// first entry, the digest of the entry before it, or (a stretch that starts
// after an entry whose stored hash is no hash at all) nothing: that entry
// fails the walk before this one counts.
struct Link {
  enum class Kind { Genesis, Digest, Nothing };
  Kind kind = Kind::Genesis;
  Digest digest{};

  static Link after_stored(std::string_view stored_hash) {
    Link link{Kind::Nothing, {}};
    if (decode_hash(stored_hash, link.digest)) link.kind = Kind::Digest;
    return link;
  }
  bool accepts(std::string_view prev_hash) const {
    switch (kind) {
      case Kind::Genesis: return prev_hash == CHAIN_GENESIS;
      case Kind::Digest: return stored_hash_is(prev_hash, digest);
      case Kind::Nothing: return false;
    }
    return false;
  }
};

// The decimal text of an integer, as std::to_string writes it.
struct DecimalText {
  char buffer[24];
  std::string_view text;
  explicit DecimalText(int64_t n) {
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    text = std::string_view(buffer, static_cast<size_t>(end - buffer));
  }
};

// Checks the entry at the statement's row against `prev`, the link the
// entry before it left; answers the problem, or nullptr and `prev` set to
// this entry's digest. Counts the entry (and its erasure once it is sealed).
// Digests are compared as raw bytes; the texts hashed are the stored ones,
// which equal the lower-case hex of the digests once they have matched.
const char* check_entry(const Statement& r, Link& prev, RunReport& run) {
  run.entries += 1;
  if (r.column_is_null(13)) return "entry was never sealed";
  std::string_view content_hash = r.column_view(11);
  Digest digest;
  if (r.column_int64(10) == 1) {
    run.erased += 1;
    // An erased entry holds no content; content beside the flag was put
    // there after the seal.
    if (!r.column_is_null(6) || !r.column_is_null(7)) return "content does not match its hash";
  } else {
    std::string_view before = r.column_is_null(6) ? NULL_PART : r.column_view(6);
    std::string_view after = r.column_is_null(7) ? NULL_PART : r.column_view(7);
    digest_into({before, after}, digest);
    if (!stored_hash_is(content_hash, digest)) return "content does not match its hash";
  }
  std::string_view prev_hash = r.column_view(12);
  if (!prev.accepts(prev_hash)) return "an earlier entry is missing or was changed";
  DecimalText id(r.column_int64(0));
  DecimalText row_id(r.column_int64(3));
  digest_into({prev_hash, id.text, r.column_view(1), r.column_view(2), row_id.text,
               r.column_view(4), r.column_view(8), r.column_view(9), r.column_view(5),
               content_hash},
              digest);
  if (!stored_hash_is(r.column_view(13), digest)) return "entry details do not match its hash";
  prev = Link{Link::Kind::Digest, digest};
  return nullptr;
}

// Walks the statement's rows (entries in id order) from `prev`, stopping at
// the first bad entry, or without a finding when `give_up` answers true.
template <typename GiveUp>
DbResult<RunReport> walk_run(Statement& select, Link prev, GiveUp&& give_up) {
  RunReport run;
  for (;;) {
    auto more = select.step();
    if (!more) return db_fail(more.error());
    if (!*more) break;
    if (const char* problem = check_entry(select, prev, run)) {
      run.bad_id = select.column_int64(0);
      run.problem = problem;
      break;
    }
    if ((run.entries & 1023) == 0 && give_up()) break;
  }
  return run;
}

ChainReport chain_report(const RunReport& run) {
  ChainReport report;
  report.entries = run.entries;
  report.erased = run.erased;
  if (run.bad_id) {
    report.ok = false;
    report.first_bad_id = run.bad_id;
    report.problem = run.problem;
  }
  return report;
}

// What a shared walk starts from: the connection's data_version and the
// log's first and last id, read in one read transaction.
struct WalkPlan {
  int64_t data_version = 0;
  int64_t min_id = 0, max_id = 0;
};

// Begins a read transaction on the connection and reads the plan in it.
// Answers none for an empty log or when the plan could not be read; the
// caller ends the transaction (it only reads) either way.
std::optional<WalkPlan> plan_walk(sqlite3* connection) {
  if (!exec_script(connection, "BEGIN")) return std::nullopt;
  auto version = query_int64(connection, "PRAGMA data_version");
  auto range = Statement::prepare(connection, "SELECT min(id), max(id) FROM change_log");
  if (!version || !range) return std::nullopt;
  auto row = range->step();
  if (!row || !*row || range->column_is_null(0)) return std::nullopt;
  return WalkPlan{*version, range->column_int64(0), range->column_int64(1)};
}

// A stretch of a shared walk: the ids lo..hi and what its walk found.
struct WalkStretch {
  int64_t lo = 0, hi = 0;
  std::optional<DbResult<RunReport>> result;  // none when no part walked it
};

// A part takes this many stretches of the log on average. The parts take
// the stretches in id order, each the next one not yet taken, so that a
// part that runs slower (a busy core, a late start, costlier entries) walks
// fewer of them instead of holding up the whole walk with an equal share.
constexpr int STRETCHES_PER_PART = 4;

// Shares the walk of ids min_id..max_id out over `parts` connections: the
// caller's `connection`, inside the read transaction plan_walk began, and
// read-only connections to the file at `path` on threads of their own, each
// walking its stretches in one read transaction of its own. The caller's
// connection starts at once, while the others open. Ends the caller's
// transaction. Answers none when the parts could not be trusted to have
// read what `connection` reads (another connection committed between the
// plan and the end of the walk) or a stretch went unwalked.
std::optional<DbResult<ChainReport>> walk_in_parts(sqlite3* connection, const char* path,
                                                    const DatabaseKey& key, const WalkPlan& plan,
                                                    int parts) {
  const __int128 span = static_cast<__int128>(plan.max_id) - plan.min_id + 1;
  const int count = static_cast<int>(std::min<__int128>(span, parts * STRETCHES_PER_PART));
  std::vector<WalkStretch> stretches(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j) {
    stretches[j].lo = static_cast<int64_t>(plan.min_id + span * j / count);
    stretches[j].hi = static_cast<int64_t>(plan.min_id + span * (j + 1) / count - 1);
  }

  // The next stretch to take. Stretches after the first one found bad stop
  // early or are not taken; their findings are not used.
  std::atomic<int> next{0};
  std::atomic<int> first_bad{count};

  // Walks stretches on `c`, inside its read transaction, until none is left.
  auto walk_stretches = [&](sqlite3* c) {
    auto link = Statement::prepare(c, LINK_BEFORE);
    auto select = Statement::prepare(c, WALK_RANGE);
    if (!link || !select) return;
    for (;;) {
      const int j = next.fetch_add(1);
      if (j >= count || j > first_bad.load()) return;
      WalkStretch& stretch = stretches[j];
      link->reset();
      link->bind_all({stretch.lo});
      auto row = link->step();
      if (!row) {
        stretch.result = db_fail(row.error());
        return;
      }
      Link prev = *row ? Link::after_stored(link->column_view(0)) : Link{};
      select->reset();
      select->bind_all({stretch.lo, stretch.hi});
      stretch.result = walk_run(*select, prev, [&] {
        return first_bad.load(std::memory_order_relaxed) < j;
      });
      if (!*stretch.result) return;
      if ((**stretch.result).bad_id) {
        int seen = first_bad.load();
        while (j < seen && !first_bad.compare_exchange_weak(seen, j)) {
        }
      }
    }
  };
  // A part that cannot open or begin walks nothing; the others take its share.
  auto walk_part = [&] {
    auto opened = open_keyed_connection(path, OpenMode::ReadOnly, key);
    if (!opened || !exec_script(opened->get(), "BEGIN")) return;
    walk_stretches(opened->get());
  };

  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(parts - 1));
  for (int j = 1; j < parts; ++j) {
    try {
      threads.emplace_back(walk_part);
    } catch (const std::system_error&) {
      break;  // fewer parts
    }
  }
  walk_stretches(connection);
  for (std::thread& t : threads) t.join();
  rollback_if_open(connection);  // the transaction only read
  // Every part began its read transaction after the plan was read: when no
  // other connection committed between the plan and now, each read the same
  // state as `connection`.
  auto now = query_int64(connection, "PRAGMA data_version");
  if (!now || *now != plan.data_version) return std::nullopt;

  // Every stretch before the first bad one was walked to its end.
  RunReport whole;
  for (const WalkStretch& stretch : stretches) {
    if (!stretch.result || !*stretch.result) return std::nullopt;
    const RunReport& run = **stretch.result;
    whole.entries += run.entries;
    whole.erased += run.erased;
    if (run.bad_id) {
      whole.bad_id = run.bad_id;
      whole.problem = run.problem;
      break;
    }
  }
  return chain_report(whole);
}

}  // namespace

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

DbResult<ChainReport> verify_change_log(sqlite3* connection) {
  auto select = Statement::prepare(connection, WALK_ALL);
  if (!select) return db_fail(select.error());
  auto run = walk_run(*select, Link{}, [] { return false; });
  if (!run) return db_fail(run.error());
  return chain_report(*run);
}

DbResult<ChainReport> verify_change_log(sqlite3* connection, const DatabaseKey& key,
                                        ChainWalkSplit split) {
  // A connection inside a transaction may see changes that no other
  // connection sees; a file-less database has no other connection.
  const char* path = sqlite3_db_filename(connection, "main");
  const int most = split.parts > 0 ? split.parts : usable_cores() - split.busy_cores;
  if (most < 2 || sqlite3_get_autocommit(connection) == 0 || path == nullptr || *path == '\0') {
    return verify_change_log(connection);
  }
  if (auto plan = plan_walk(connection)) {
    const __int128 span = static_cast<__int128>(plan->max_id) - plan->min_id + 1;
    const __int128 per_part = std::max<int64_t>(split.min_entries_per_part, 1);
    int parts = static_cast<int>(std::min<__int128>(most, span / per_part));
    if (parts >= 2) {
      auto shared = walk_in_parts(connection, path, key, *plan, parts);
      if (shared) return std::move(*shared);
    }
  }
  rollback_if_open(connection);
  return verify_change_log(connection);
}

}  // namespace orrimel
