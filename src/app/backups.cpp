/*
 * Turns backup times into file names and back, and works on the backups folder from those names:
 * the time, order and age of a backup come from its name, not from the file's own dates.
 * list_backups gives the newest-first list that newest_backup depends on and that prune_backups
 * reads before it deletes. export_backup writes its copy through a second database attached to the
 * open connection. Faults come back as BackupError or DbError values, while removals during
 * thinning and the state file's write are attempted without reporting failure.
 */
#include "app/backups.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <set>
#include <sqlite3.h>
#include <utility>

#include "app/backup_state.h"
#include "app/state.h"
#include "base/messages.h"
#include "db/db.h"
#include "db/statement.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NAME_PREFIX = "Orrimel ";
constexpr std::string_view NAME_SUFFIX = ".ombackup";
constexpr std::string_view ICLOUD_SUFFIX = ".icloud";
constexpr int64_t DAY = 86400;
constexpr int64_t RECENT_AGE = 172800;        // 48 hours
constexpr int64_t DAY_BAND_AGE = 5184000;     // 60 days
constexpr int64_t MONTH_BAND_AGE = 220924800;  // 2557 days

// An optional "+" or "-" followed by digits only.
std::optional<int64_t> read_signed(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // An empty text and a lone sign both stop here, with i at 0 or 1.
  if (i == text.size()) return std::nullopt;
  // There is no overflow check; the callers pass at most four characters, so the value stays below
  // 10000.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

std::string backup_error_text(const BackupError& error) {
  switch (error.kind) {
    case BackupError::Kind::NoICloud:
      return translate("backup.noICloud");
    case BackupError::Kind::Folder:
      return translate_with("backup.folder", {{"error", io_error_text(error.io)}});
    case BackupError::Kind::Db:
      return db_error_message(error.db);
    case BackupError::Kind::NotABackup:
      return translate_with("backup.notABackup", {{"name", error.name}});
  }
  // Reached only when kind holds a value outside the enumerators. The switch has no default, so a
  // compiler can warn about a kind that was left out.
  return translate("backup.noICloud");
}

BackupResult<fs::path> icloud_backup_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::unexpected(BackupError::no_icloud());
  fs::path drive = fs::path(home) / ICLOUD_DRIVE_PATH;
  std::error_code ec;
  // The error_code form turns a missing or unreadable drive folder into false instead of throwing.
  if (!fs::is_directory(drive, ec)) return std::unexpected(BackupError::no_icloud());
  return drive / BACKUPS_FOLDER_NAME;
}

std::string format_backup_file_name(int64_t s) {
  // Splits the time into whole days and the seconds left over. For 90061 that is day 1 and 3661
  // seconds, which gives 1970-01-02T01-01-01Z.
  int64_t days = floor_div(s, DAY);
  int64_t second_of_day = s - days * DAY;
  CivilDate c = civil_from_days(days);
  return fmt::format("Orrimel {:04}-{:02}-{:02}T{:02}-{:02}-{:02}Z.ombackup", c.year, c.month, c.day,
                     second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
}

std::optional<int64_t> parse_backup_file_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // A hidden name loses its dot and, when present, ".icloud", and must then pass the same checks
  // as a plain name. A ".partial" name keeps its ending and fails the length check below.
  if (name[0] == '.') {
    if (name.size() < 8) return std::nullopt;
    name.remove_prefix(1);
    if (ends_with(name, ICLOUD_SUFFIX)) name.remove_suffix(ICLOUD_SUFFIX.size());
  }
  // The time takes 20 characters and the suffix 9, so a full name has 8 + 29 = 37. A name made
  // from a five-digit year has 38 and is refused.
  if (name.size() != NAME_PREFIX.size() + 29) return std::nullopt;
  if (name.substr(0, NAME_PREFIX.size()) != NAME_PREFIX || !ends_with(name, NAME_SUFFIX)) return std::nullopt;
  std::string_view t = name.substr(NAME_PREFIX.size(), 20);
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != '-' || t[16] != '-' || t[19] != 'Z') {
    return std::nullopt;
  }
  auto year = read_signed(t.substr(0, 4));
  auto month = read_signed(t.substr(5, 2));
  auto day = read_signed(t.substr(8, 2));
  auto hour = read_signed(t.substr(11, 2));
  auto minute = read_signed(t.substr(14, 2));
  auto second = read_signed(t.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  // Reverses format_backup_file_name: 1970-01-02T01-01-01Z gives 86400 + 3600 + 60 + 1 = 90061.
  return days_from_civil(*year, *month, *day) * DAY + *hour * 3600 + *minute * 60 + *second;
}

Json backup_info_json(const BackupInfo& info) {
  Json j = Json::object();
  j["name"] = info.name;
  j["taken_at"] = info.taken_at;
  j["bytes"] = info.bytes;
  j["in_cloud_only"] = info.in_cloud_only;
  return j;
}

BackupResult<std::vector<BackupInfo>> list_backups(const fs::path& folder) {
  std::vector<BackupInfo> list;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return list;
    return std::unexpected(BackupError::folder(ec));
  }
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(BackupError::folder(ec));
    std::string name = it->path().filename().string();
    auto seconds = parse_backup_file_name(name);
    if (!seconds) continue;
    BackupInfo info;
    info.taken_at = *seconds;
    // A placeholder's own file name is hidden and longer, so the plain name is rebuilt from the
    // parsed time. That lets it compare equal to the real file's name below.
    if (name.size() > 6 && ends_with(name, ICLOUD_SUFFIX)) {
      info.name = format_backup_file_name(*seconds);
      info.in_cloud_only = true;
    } else {
      info.name = name;
    }
    // When lstat fails, bytes keeps its 0 and the backup is still listed.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0) info.bytes = static_cast<uint64_t>(st.st_size);
    list.push_back(std::move(info));
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before its
  // own check can run, so the error is tested again here.
  if (ec) return std::unexpected(BackupError::folder(ec));
  // Must come before std::unique, which drops only neighbours: equal names carry equal times, so
  // sorting by time brings them together.
  std::stable_sort(list.begin(), list.end(),
                   [](const BackupInfo& a, const BackupInfo& b) { return a.taken_at > b.taken_at; });
  auto last = std::unique(list.begin(), list.end(),
                          [](const BackupInfo& a, const BackupInfo& b) { return a.name == b.name; });
  list.erase(last, list.end());
  return list;
}

// Takes the front, so the list must still be in the order list_backups returned.
std::optional<BackupInfo> newest_backup(const std::vector<BackupInfo>& list) {
  if (list.empty()) return std::nullopt;
  return list.front();
}

int64_t now_unix_seconds(const AppState& app) { return std::max<int64_t>(0, app.clock().unix_seconds()); }

// max(id) is NULL on an empty table; coalesce turns that into 0.
DbResult<int64_t> latest_change_id(Db& db) {
  return query_int64(db.connection(), "SELECT coalesce(max(id), 0) FROM change_log");
}

DbResult<void> export_backup(Db& db, const fs::path& path, const DatabaseKey& key) {
  // Read before anything is attached, so a failure here needs no detaching.
  auto version = read_schema_version(db.connection());
  if (!version) return db_fail(version.error());
  // The raw-key form of the attachment's key: x'<64 hex>'.
  SecretText key_text(67);
  key_text.append("x'");
  {
    // The inner block ends the life of this extra copy of the key text once it has been appended.
    SecretText hex = key_hex(key);
    key_text.append(hex.str());
  }
  key_text.push_back('\'');
  std::string path_text = path.string();
  auto run = [&]() -> DbResult<void> {
    // Path and key are bound as parameters, so a quote inside the path needs no escaping.
    auto attach = prepare_bound(db.connection(), "ATTACH DATABASE ?1 AS backup KEY ?2",
                                {path_text, key_text.str()});
    if (!attach) return db_fail(attach.error());
    if (auto r = attach->step(); !r) return db_fail(r.error());
    if (auto r = exec_script(db.connection(), "SELECT sqlcipher_export('backup');"); !r) return r;
    // The schema version is not carried by the export.
    std::string set_version = "PRAGMA backup.user_version = " + std::to_string(*version) + ";";
    if (auto r = exec_script(db.connection(), set_version); !r) return r;
    return exec_script(db.connection(), "DETACH DATABASE backup;");
  };
  auto result = run();
  // Covers a failure at any step of run. The result of this detach is dropped so that the caller
  // gets the first error.
  if (!result) (void)exec_script(db.connection(), "DETACH DATABASE backup;");
  return result;
}

// The first time met in a day or month wins, so the input must be newest first. With now =
// 8640000, the times 8377200 and 8362800 are about three days old and both fall on day 96: the
// first is kept, the second is not.
std::vector<bool> backup_times_to_keep(const std::vector<int64_t>& times, int64_t now) {
  std::vector<bool> keep(times.size(), false);
  if (times.empty()) return keep;
  int64_t newest = *std::max_element(times.begin(), times.end());
  std::set<int64_t> days_seen;
  std::set<std::pair<int64_t, int64_t>> months_seen;
  for (size_t i = 0; i < times.size(); ++i) {
    int64_t t = times[i];
    int64_t age = now - t;
    // An age of exactly 48 hours already belongs to the day band, and a time later than now has a
    // negative age and is kept. Times kept here are not entered in days_seen, so they don't use up
    // their day's place.
    if (age < RECENT_AGE || t == newest) {
      keep[i] = true;
    } else if (age < DAY_BAND_AGE) {
      keep[i] = days_seen.insert(floor_div(t, DAY)).second;
    } else if (age < MONTH_BAND_AGE) {
      CivilDate c = civil_from_days(floor_div(t, DAY));
      keep[i] = months_seen.insert({c.year, c.month}).second;
    }
  }
  return keep;
}

BackupResult<void> prune_backups(const fs::path& folder, int64_t now) {
  auto list = list_backups(folder);
  if (!list) return std::unexpected(list.error());
  if (list->empty()) return {};
  std::vector<int64_t> times;
  for (const auto& b : *list) times.push_back(b.taken_at);
  // backup_times_to_keep relies on this order to pick the newest of a day or month.
  std::sort(times.begin(), times.end(), std::greater<>());
  std::vector<bool> keep = backup_times_to_keep(times, now);
  std::set<int64_t> doomed;
  for (size_t i = 0; i < times.size(); ++i) {
    if (!keep[i]) doomed.insert(times[i]);
  }
  // Both possible forms of a doomed backup are tried, the file and its placeholder. Results are
  // ignored, so one that can't be removed doesn't stop the others.
  for (const auto& b : *list) {
    if (!doomed.contains(b.taken_at)) continue;
    (void)remove_file("backup.prune", folder / b.name);
    (void)remove_file("backup.prune", folder / ("." + b.name + std::string(ICLOUD_SUFFIX)));
  }
  return {};
}

std::optional<DbError> db_step_fault(std::string_view step) {
  if (auto err = step_fault(step)) return DbError::sqlite(os_error_text(*err));
  return std::nullopt;
}

std::optional<VaultError> vault_step_fault(std::string_view step) {
  if (auto err = step_fault(step)) return VaultError::keychain(os_error_text(*err));
  return std::nullopt;
}

void write_backup_state(AppState& app, std::optional<int64_t> last_change_id) {
  // Kept in a local because the span passed on below only points into it.
  std::string text = backup_state_text(BackupState{last_change_id});
  (void)replace_file_durably("backup.state", app.data_folder / BACKUP_STATE_FILE,
                             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                                      text.size()));
}

}  // namespace orrimel
