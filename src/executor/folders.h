// The cloud-drive folders of the executors' lists: the services' roots under
// HOME, whether a folder counts as inside a service, and removing a list's
// file from its folder.
//
// On this machine the roots are the same paths under HOME that the other
// desktop uses; a sync client's folder is linked there. File-system failures
// while checking never fail by themselves: they make a check answer false.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/error.h"
#include "executor/store.h"

namespace orrimel {

class Db;

enum class CloudProvider { ICloud, Google };

inline constexpr std::string_view ICLOUD_ROOT_PATH = "Library/Mobile Documents/com~apple~CloudDocs";
inline constexpr std::string_view CLOUD_STORAGE_PATH = "Library/CloudStorage";
inline constexpr std::string_view GOOGLE_ACCOUNT_PREFIX = "GoogleDrive-";

// "icloud" or "google" exactly; anything else, and none, is no service.
std::optional<CloudProvider> provider_from_text(const std::optional<std::string>& text);
const char* provider_text(CloudProvider provider);
// "iCloud Drive" or "Google Drive".
const char* provider_service_name(CloudProvider provider);

// The service's root under `home`: iCloud's folder when it is a directory;
// for Google the account folder ("GoogleDrive-…") that sorts first, its
// "My Drive" when that is a directory.
std::optional<std::filesystem::path> find_cloud_drive_folder(CloudProvider provider,
                                                             const std::filesystem::path& home);
// HOME from the environment; none when it is unset.
std::optional<std::filesystem::path> home_folder();

// Whether `folder` (resolved) lies in the service: no ".nosync" component;
// Google: inside an account folder of Library/CloudStorage, not the account
// folder itself; iCloud: inside the iCloud root, ~/Desktop or ~/Documents.
bool folder_is_in_cloud_drive(CloudProvider provider, const std::filesystem::path& folder);

// Equal component by component, or both resolve to one path.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);
// Either resolved path starts with the other (component-wise); false when
// either does not resolve.
bool folders_overlap(const std::filesystem::path& a, const std::filesystem::path& b);

// The fixed English refusals.
std::string missing_root_text(CloudProvider provider);
std::string not_in_service_text(CloudProvider provider, const std::string& who);
std::string already_holds_text(const std::string& who);
inline constexpr const char* HOLDS_BACKUPS_TEXT =
    "Choose a different folder: that one holds (or is inside) your backups, which shouldn't be shared.";

// Deletes the list's file (named from the stored practitioner's name) from
// its folder and logs "removed"; nothing when the list has no folder or no
// file is there. Fails with "executor.removeFailed" or a database text.
std::expected<void, std::string> remove_list_file(Db& db, const ExecutorList& list);

// Sets or clears the list's folder in a write batch (typed).
DbResult<void> update_list_folder(Db& db, int64_t list_id, const std::optional<std::string>& folder);

}  // namespace orrimel
