/*
 * Tests whether a chosen folder lies in a cloud drive and whether two folders are the same or
 * nested, and deletes a list's file from its folder. The tests resolve paths on disk and compare
 * them by component, so an answer holds only for what exists at that moment. Removal deletes the
 * file first and logs it afterwards, while the folder update is a single write batch.
 */
#include "executor/folders.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/messages.h"
#include "db/batch.h"
#include "db/db.h"
#include "db/statement.h"
#include "platform/files.h"

namespace orrimel {

namespace fs = std::filesystem;

namespace {

// The canonical form needs the path to exist, so a missing folder and an unreadable one both come
// back as none.
std::optional<fs::path> canonical_or_none(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

// Component-wise: `path` is `base` or lies below it.
bool starts_with_components(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    // The end test has to come before the dereference, as `path` may be the shorter one. Comparing
    // whole components keeps "/a/bc" from counting as below "/a/b", which a plain string prefix
    // would allow.
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

// The root directory counts as a component of its own: "/home/u" has three.
size_t component_count(const fs::path& path) { return static_cast<size_t>(std::distance(path.begin(), path.end())); }

}  // namespace

std::optional<CloudProvider> provider_from_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (*text == "icloud") return CloudProvider::ICloud;
  if (*text == "google") return CloudProvider::Google;
  return std::nullopt;
}

// Must stay the inverse of provider_from_text, or a provider written as text would not be read
// back.
const char* provider_text(CloudProvider provider) {
  return provider == CloudProvider::ICloud ? "icloud" : "google";
}

const char* provider_service_name(CloudProvider provider) {
  return provider == CloudProvider::ICloud ? "iCloud Drive" : "Google Drive";
}

std::optional<fs::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  return fs::path(home);
}

std::optional<fs::path> find_cloud_drive_folder(CloudProvider provider, const fs::path& home) {
  std::error_code ec;
  if (provider == CloudProvider::ICloud) {
    fs::path root = home / ICLOUD_ROOT_PATH;
    if (fs::is_directory(root, ec)) return root;
    return std::nullopt;
  }
  fs::directory_iterator entries(home / CLOUD_STORAGE_PATH, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> candidates;
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string().starts_with(GOOGLE_ACCOUNT_PREFIX)) candidates.push_back(it->path());
  }
  if (candidates.empty()) return std::nullopt;
  // Directory order is unspecified, so taking the smallest path gives the same account on each
  // call while the folders stay the same.
  const fs::path account = *std::min_element(candidates.begin(), candidates.end());
  fs::path my_drive = account / "My Drive";
  if (fs::is_directory(my_drive, ec)) return my_drive;
  return account;
}

bool folder_is_in_cloud_drive(CloudProvider provider, const fs::path& folder) {
  auto home = home_folder();
  if (!home) return false;
  auto resolved = canonical_or_none(folder);
  if (!resolved) return false;
  for (const fs::path& component : *resolved) {
    const std::string name = component.string();
    // Seven is the length of ".nosync", so a folder with just that name is refused too. The loop
    // covers the whole resolved path, so a parent with this ending also rules the folder out.
    if (name.size() >= 7 && name.ends_with(".nosync")) return false;
  }
  if (provider == CloudProvider::Google) {
    auto storage = canonical_or_none(*home / CLOUD_STORAGE_PATH);
    if (!storage || !starts_with_components(*resolved, *storage)) return false;
    // With storage at "/home/u/Library/CloudStorage" (5 components), "GoogleDrive-x" has 6 and is
    // refused, while "GoogleDrive-x/My Drive" has 7 and passes. The check also guarantees that the
    // advance below lands on a real component.
    if (component_count(*resolved) < component_count(*storage) + 2) return false;
    auto below = resolved->begin();
    std::advance(below, component_count(*storage));
    return below->string().starts_with(GOOGLE_ACCOUNT_PREFIX);
  }
  // Without an iCloud root the answer is no, even for a folder in Desktop or Documents.
  auto root = find_cloud_drive_folder(CloudProvider::ICloud, *home);
  if (!root) return false;
  for (const fs::path& candidate : {*root, *home / "Desktop", *home / "Documents"}) {
    // Each base is resolved like the folder itself, so a root that is a link still matches. A base
    // that doesn't exist is skipped, and the base folder itself counts as inside.
    auto base = canonical_or_none(candidate);
    if (base && starts_with_components(*resolved, *base)) return true;
  }
  return false;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  // Paths spelled alike match without touching the disk, so this holds even for a folder that no
  // longer exists.
  if (a == b) return true;
  auto ra = canonical_or_none(a);
  auto rb = canonical_or_none(b);
  return ra && rb && *ra == *rb;
}

bool folders_overlap(const fs::path& a, const fs::path& b) {
  auto ra = canonical_or_none(a);
  auto rb = canonical_or_none(b);
  if (!ra || !rb) return false;
  // Both directions count, because either folder may be the outer one; equal folders overlap as
  // well.
  return starts_with_components(*ra, *rb) || starts_with_components(*rb, *ra);
}

std::string missing_root_text(CloudProvider provider) {
  if (provider == CloudProvider::ICloud) {
    return "There's no iCloud Drive folder on this computer. Link ~/Library/Mobile Documents/com~apple~CloudDocs "
           "to the folder of the sync client you use, then try again.";
  }
  return "There's no Google Drive folder on this computer. Make ~/Library/CloudStorage/GoogleDrive-<account>/My Drive "
         "and link it to the folder of the sync client you use, then try again.";
}

std::string not_in_service_text(CloudProvider provider, const std::string& who) {
  return std::string("That folder isn't in ") + provider_service_name(provider) +
         " (or it's a .nosync folder, which isn't uploaded). Choose a folder there that you share with " + who + ".";
}

std::string already_holds_text(const std::string& who) {
  return "That folder already holds the list for " + who +
         ". Choose a separate folder for each list, shared only with the people on it.";
}

// The file name is built from the practitioner's name stored at the time of the call, so this has
// to run while that is still the name the file was written under.
std::expected<void, std::string> remove_list_file(Db& db, const ExecutorList& list) {
  if (!list.folder) return {};
  auto name = read_text_setting(db, EXECUTOR_THERAPIST_NAME_KEY);
  if (!name) return std::unexpected(db_error_message(name.error()));
  const std::string file_name = contact_list_file_name(*name);
  const fs::path path = fs::path(*list.folder) / file_name;
  // Looks at the entry itself without following it, so a link whose target is gone is still found
  // and removed.
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  if (ec) return {};
  if (auto removed = remove_file("list.remove", path); !removed) {
    return std::unexpected(translate_with("executor.removeFailed", {{"error", io_error_text(removed.error())}}));
  }
  // Logged only once the file is gone, so a failed removal leaves no "removed" entry. An error
  // from here on concerns the log, not the file.
  auto logged = log_executor_list_event(db, list, "removed", std::nullopt, file_name);
  if (!logged) return std::unexpected(db_error_message(logged.error()));
  return {};
}

// An empty optional clears the folder. The number of changed rows is not looked at, so an id
// without a row is not reported here.
DbResult<void> update_list_folder(Db& db, int64_t list_id, const std::optional<std::string>& folder) {
  return write_batch(db, ChangeSource::Typed, [&](Db& db) -> DbResult<void> {
    auto changed = execute(db.connection(),
                           "UPDATE executor_lists SET folder = ?2, "
                           "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
                           {list_id, folder});
    if (!changed) return db_fail(std::move(changed.error()));
    return {};
  });
}

}  // namespace orrimel
