#include "platform/working_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "base/text.h"
#include "platform/files.h"
#include "platform/random.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

// Far more than the hex of any path the system accepts.
constexpr size_t MAX_RECORD_BYTES = 65536;

std::mutex& live_mutex() {
  static std::mutex m;
  return m;
}

// The records of the writes running in this process.
std::set<fs::path>& live_records() {
  static std::set<fs::path> records;
  return records;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return out;
}

// The record's text, when it is a regular file that reads whole.
std::optional<std::string> read_record(const fs::path& record) {
  int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() + static_cast<size_t>(got) > MAX_RECORD_BYTES) {
      ::close(fd);
      if (got == 0) return text;
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

// The working file a record names: an absolute path whose last part is a
// hidden name. Nothing for a record that was cut short or is not one.
std::optional<fs::path> recorded_path(const std::string& text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  auto bytes = from_hex(std::string_view(text).substr(0, text.size() - 1));
  if (!bytes || bytes->find('\0') != std::string::npos) return std::nullopt;
  fs::path path(*bytes);
  const std::string name = path.filename().string();
  if (!path.is_absolute() || name.size() < 2 || name[0] != '.' || name == "..") return std::nullopt;
  return path;
}

enum class Leftover { Gone, FolderMissing };

// Removes the working file by its own type, relative to its folder.
Leftover remove_working_file(const fs::path& path) {
  int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Leftover::FolderMissing;
  const std::string name = path.filename().string();
  struct stat own {};
  if (::fstatat(folder, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
      (S_ISREG(own.st_mode) || S_ISLNK(own.st_mode))) {
    if (::unlinkat(folder, name.c_str(), 0) == 0) (void)::fsync(folder);
  }
  ::close(folder);
  return Leftover::Gone;
}

}  // namespace

std::expected<std::string, std::string> working_file_token() {
  auto bytes = random_bytes(8);
  if (!bytes) return std::unexpected(bytes.error());
  return hex_lower(*bytes);
}

WorkingFileRecord::WorkingFileRecord(WorkingFileRecord&& other) noexcept : record_(std::move(other.record_)) {
  other.record_.clear();
}

WorkingFileRecord::~WorkingFileRecord() {
  if (record_.empty()) return;
  std::lock_guard lock(live_mutex());
  (void)::unlink(record_.c_str());
  live_records().erase(record_);
}

std::expected<WorkingFileRecord, std::error_code> record_working_file(std::string_view step, const fs::path& data_folder,
                                                                      const fs::path& working_file) {
  auto token = working_file_token();
  if (!token) return std::unexpected(std::error_code(EIO, std::generic_category()));
  const fs::path record = data_folder / (std::string(WORKING_FILE_RECORD_PREFIX) + *token);
  {
    std::lock_guard lock(live_mutex());
    live_records().insert(record);
  }
  const std::string text = hex_lower(working_file.native()) + "\n";
  auto written = write_file_durably(
      step, record, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!written) {
    std::lock_guard lock(live_mutex());
    (void)::unlink(record.c_str());
    live_records().erase(record);
    return std::unexpected(written.error());
  }
  return WorkingFileRecord(record);
}

bool remove_working_file_leftovers(const fs::path& data_folder) {
  std::vector<fs::path> records;
  std::error_code ec;
  for (fs::directory_iterator it(data_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().native().starts_with(WORKING_FILE_RECORD_PREFIX)) records.push_back(it->path());
  }
  bool kept = false;
  for (const fs::path& record : records) {
    // Held across the removal, so that a write of this process can neither
    // start nor end with this record between the check and the removal.
    std::lock_guard lock(live_mutex());
    if (live_records().count(record)) continue;
    struct stat own {};
    if (::lstat(record.c_str(), &own) != 0 || !S_ISREG(own.st_mode)) continue;
    auto text = read_record(record);
    if (!text) continue;
    if (auto path = recorded_path(*text); path && remove_working_file(*path) == Leftover::FolderMissing) {
      kept = true;
      continue;
    }
    (void)::unlink(record.c_str());
  }
  return kept;
}

}  // namespace orrimel
