/*
 * Stores settings as text rows and gives them back either raw or as checked values. Writes go
 * through write_batch with the caller's change source, while reads query the connection directly.
 * A typed reader first fetches the row, then hands the optional text to a pure parsing function,
 * which answers a fixed default for a missing or malformed value, so bad stored text never becomes
 * an error.
 */
#include "db/settings.h"

#include <charconv>

#include "db/db.h"
#include "db/statement.h"

namespace orrimel {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

DbResult<std::optional<std::string>> get_setting(Db& db, std::string_view key) {
  return query_optional_text(db.connection(), "SELECT value FROM settings WHERE key = ?1", {key});
}

DbResult<void> put_setting(Db& db, ChangeSource source, std::string_view key,
                           std::string_view value) {
  return write_batch(db, source, [&](Db& db) -> DbResult<void> {
    auto done = execute(db.connection(),
                        "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                        {key, value});
    if (!done) return db_fail(done.error());
    return {};
  });
}

DbResult<void> delete_setting(Db& db, ChangeSource source, std::string_view key) {
  return write_batch(db, source, [&](Db& db) -> DbResult<void> {
    auto done = execute(db.connection(), "DELETE FROM settings WHERE key = ?1", {key});
    if (!done) return db_fail(done.error());
    return {};
  });
}

// Checks the shape, not a list of currencies: "ZZZ" passes, while "gbp" and "EURO" become "GBP".
std::string currency_or_default(const std::optional<std::string>& stored) {
  if (stored && stored->size() == 3) {
    bool capitals = true;
    for (char c : *stored) capitals = capitals && c >= 'A' && c <= 'Z';
    if (capitals) return *stored;
  }
  return "GBP";
}

int64_t bin_days_or_default(const std::optional<std::string>& stored) {
  if (!stored) return 30;
  std::string_view s = *stored;
  // from_chars reads a leading "-" itself but not a "+".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Drops a minus for the digit test unless a plus was already removed: "-5" tests "5", while
  // "+-5" tests "-5" and falls back to 30.
  std::string_view digits = !s.empty() && s.front() == '-' && stored->front() != '+' ? s.substr(1) : s;
  if (!all_digits(digits)) return 30;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // all_digits sets no length limit, so a number too large for 64 bits is caught here through ec.
  if (ec != std::errc() || end != s.data() + s.size()) return 30;
  return value >= 1 ? value : 30;
}

uint64_t auto_lock_minutes_or_default(const std::optional<std::string>& stored) {
  if (!stored) return 10;
  std::string_view s = *stored;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!all_digits(s)) return 10;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return 10;
  return value >= 1 && value <= 60 ? value : 10;
}

DbResult<std::string> get_default_currency(Db& db) {
  auto stored = get_setting(db, "default_currency");
  // A failed read is passed on as an error; the default stands in only for a missing or malformed
  // value.
  if (!stored) return db_fail(stored.error());
  return currency_or_default(*stored);
}

DbResult<int64_t> get_bin_days(Db& db) {
  auto stored = get_setting(db, "bin_days");
  if (!stored) return db_fail(stored.error());
  return bin_days_or_default(*stored);
}

}  // namespace orrimel
