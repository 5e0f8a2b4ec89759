#include "db/chain.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/json.h"
#include "db/statement.h"

namespace orrimel {

namespace {

// The digest is fetched once for the process; a context is kept per thread.
const EVP_MD* sha256() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

struct DigestContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

void put_length(uint8_t (&out)[8], uint64_t n) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(n & 0xff);
    n >>= 8;
  }
}

std::string digest_of(const std::string_view* parts, size_t count) {
  thread_local DigestContext context;
  const EVP_MD* md = sha256();
  if (md == nullptr || context.ctx == nullptr || EVP_DigestInit_ex(context.ctx, md, nullptr) != 1) {
    // The digest is part of libcrypto's default provider; without it nothing
    // of the chain can be trusted.
    std::abort();
  }
  for (size_t i = 0; i < count; ++i) {
    uint8_t length[8];
    put_length(length, parts[i].size());
    EVP_DigestUpdate(context.ctx, length, sizeof length);
    if (!parts[i].empty()) EVP_DigestUpdate(context.ctx, parts[i].data(), parts[i].size());
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.ctx, out, &size);
  return hex_lower(std::span<const uint8_t>(out, size));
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

std::string hex_lower(std::span<const uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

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

DbResult<ChainReport> verify_change_log(sqlite3* connection) {
  auto select = Statement::prepare(
      connection,
      "SELECT id, at, table_name, row_id, action, fields, before, after, source, batch_id, "
      "erased, content_hash, prev_hash, hash FROM change_log ORDER BY id");
  if (!select) return db_fail(select.error());
  ChainReport report;
  std::string prev(CHAIN_GENESIS);
  auto stop = [&](int64_t id, const char* problem) {
    report.ok = false;
    report.first_bad_id = id;
    report.problem = problem;
  };
  for (;;) {
    auto more = select->step();
    if (!more) return db_fail(more.error());
    if (!*more) break;
    Statement& r = *select;
    int64_t id = r.column_int64(0);
    report.entries += 1;
    if (r.column_is_null(13)) {
      stop(id, "entry was never sealed");
      break;
    }
    std::string_view content_hash = r.column_view(11);
    if (r.column_int64(10) == 1) {
      report.erased += 1;
      // An erased entry holds no content; content beside the flag was put
      // there after the seal.
      if (!r.column_is_null(6) || !r.column_is_null(7)) {
        stop(id, "content does not match its hash");
        break;
      }
    } else {
      std::string_view before = r.column_is_null(6) ? NULL_PART : r.column_view(6);
      std::string_view after = r.column_is_null(7) ? NULL_PART : r.column_view(7);
      if (hash_parts({before, after}) != content_hash) {
        stop(id, "content does not match its hash");
        break;
      }
    }
    if (r.column_view(12) != prev) {
      stop(id, "an earlier entry is missing or was changed");
      break;
    }
    std::string id_text = std::to_string(id);
    std::string row_id = std::to_string(r.column_int64(3));
    std::string hash = hash_parts({prev, id_text, r.column_view(1), r.column_view(2), row_id,
                                   r.column_view(4), r.column_view(8), r.column_view(9),
                                   r.column_view(5), content_hash});
    if (hash != r.column_view(13)) {
      stop(id, "entry details do not match its hash");
      break;
    }
    prev = std::move(hash);
  }
  return report;
}

}  // namespace orrimel
